#pragma once
// The legal page: the maker's legal notice and privacy statement (German
// and Portuguese in those languages, English for every other language),
// and the way to the licences of the open-source components. The texts name
// the licence button as {lizenzen}, filled with its text in the interface
// language.

#include <QFuture>
#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

class QLabel;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTextBrowser;

namespace velmor {

class Titelleiste;

// One section of a legal text. A paragraph starting with "• " is a bullet.
struct RechtsAbschnitt {
    QString titel;
    QStringList absaetze;
};
using RechtsText = QList<RechtsAbschnitt>;

namespace rechtstexte {
const RechtsText& impressumDeutsch();
const RechtsText& impressumEnglisch();
const RechtsText& impressumPortugiesisch();
const RechtsText& datenschutzDeutsch();
const RechtsText& datenschutzEnglisch();
const RechtsText& datenschutzPortugiesisch();
// The language the legal texts are shown in for the interface language
// `code`: "de" and "pt" have texts of their own, every other language
// shows the English ones.
QString textSprache(const QString& code);
// The texts in the language textSprache gives.
const RechtsText& impressum(const QString& code);
const RechtsText& datenschutz(const QString& code);
// The date of the texts, written as the interface language `code` writes
// dates ("1. November 2026", "November 1, 2026", "1º de novembro de 2026").
QString stand(const QString& code);
// The maker, as named on the licence page and in the texts, and its
// addresses for contact and for data protection.
QString hersteller();
QString kontaktMail();
QString datenschutzMail();

// The maker's registered data. A field this build does not know is empty,
// and every line that would show it is left out, never shown as a gap.
struct Angaben {
    QString strasse;
    QString ort;
    QString zweigniederlassung;
    QString vertreter;
    QString telefon;
    QString registergericht;
    QString registernummer;
    QString ustId;
    QString kammer;
};
const Angaben& angaben();
// `praefix` + `wert`, or the empty text when the value is not known.
QString zeile(const QString& praefix, const QString& wert);
// The text without empty paragraphs and without sections left empty.
RechtsText ohneLuecken(const RechtsText& text);
// The known parts joined with ", ".
QString aufzaehlung(const QStringList& teile);

// The words of the legal notice in one language. The sections, and the
// lines the maker's data fill (left out while unknown), are the same in
// every language; a prefix is followed by the value it names.
struct ImpressumWorte {
    QString angabenTitel, land, zweigniederlassung, vertreter;
    QString kontaktTitel, telefon, mail;
    QString registerTitel, eingetragen, registergericht, registernummer;
    QString ustTitel, ustId;
    QString kammerTitel, kammer, keineRegeln;
    QString streitTitel, streit;
    QString programm, komponenten;
};
RechtsText impressumAus(const ImpressumWorte& w);
}  // namespace rechtstexte

class RechtlichesSeite : public QWidget {
    Q_OBJECT
public:
    explicit RechtlichesSeite(QWidget* parent = nullptr);

    // Pushes the page onto the navigator of `kontext`; completes when the
    // page has been closed.
    static QFuture<void> zeigen(QWidget* kontext);

protected:
    void changeEvent(QEvent* ereignis) override;

private:
    void _aktualisieren();

    Titelleiste* _leiste = nullptr;
    QPushButton* _lizenzen = nullptr;
    QTabWidget* _tabs = nullptr;
    QTextBrowser* _impressum = nullptr;
    QTextBrowser* _datenschutz = nullptr;
};

// The list of the licences of the components, one text per entry.
class LizenzenSeite : public QWidget {
    Q_OBJECT
public:
    explicit LizenzenSeite(QWidget* parent = nullptr);

protected:
    void changeEvent(QEvent* ereignis) override;

private:
    void _aktualisieren();
    void _zeigeText(int zeile);

    Titelleiste* _leiste = nullptr;
    QLabel* _name = nullptr;
    QLabel* _rechte = nullptr;
    QListWidget* _liste = nullptr;
    QPlainTextEdit* _text = nullptr;
};

}  // namespace velmor
