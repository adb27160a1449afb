#pragma once
// The legal page: the maker's legal notice and privacy statement (German
// for a German interface, English for every other language), and the way
// to the licences of the open-source components.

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
const RechtsText& datenschutzDeutsch();
const RechtsText& datenschutzEnglisch();
// The date of the texts, written for the language of the texts.
QString stand(bool englisch);
// The maker, as named on the licence page and in the texts, and its
// addresses for contact and for data protection.
QString hersteller();
QString kontaktMail();
QString datenschutzMail();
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
