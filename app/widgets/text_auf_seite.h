#pragma once
// The in-place editor of page text: laid over the whole area of one page,
// it shows a text field at the place of a tapped line or paragraph, in a
// similar font, size, colour and alignment, on a white surface that hides
// the page's own text, and a bar of format buttons above it.
//
// It ends once: applying (Escape, Ctrl+Enter, "Übernehmen", or the field
// losing focus, e.g. by a click elsewhere on the page) hands the change to
// `beiEnde` (null when nothing changed); "Verwerfen" hands null. "Mehr …"
// hands the field's text to `beiDialog` instead, for the full dialog.
//
// The overlay takes clicks only on its field and bar; the rest of the page
// underneath stays reachable. Its bar buttons take no focus, so a click on
// them leaves the cursor in the field.

#include "data/seitentext/schrift_stil.h"
#include "data/seitentext/text_aenderung.h"
#include "plattform/ansicht_typen.h"

#include <QWidget>
#include <functional>
#include <optional>

class QFrame;
class QTextEdit;
class QToolButton;

namespace velmor {

class TextAufSeite : public QWidget {
    Q_OBJECT
public:
    using Ende = std::function<void(TextAenderungPtr)>;
    using Dialog = std::function<void(const QString&)>;

    // `seite`: the page under the overlay, whose width in points sets the
    // display scale; the overlay is as large as the page on screen.
    TextAufSeite(AnsichtSeite seite, TextObjektInfo info, Ende beiEnde, Dialog beiDialog, QWidget* eltern = nullptr);

    // Ends the overlay once: with the change when `anwenden`, else null.
    void beenden(bool anwenden);
    // The change for the present input, or null when it changes nothing
    // or the text is empty.
    TextAenderungPtr aenderung() const;
    bool beendet() const { return _beendet; }
    const TextObjektInfo& info() const { return _info; }

    // The line height of the shown text as a factor of its size.
    double zeilenhoehe() const;

    // The text and the format choices entered so far; an editor built anew
    // takes them over with entwurfSetzen, so a new rendering of the page
    // loses none of them.
    TextEntwurf entwurf() const;
    void entwurfSetzen(const TextEntwurf& entwurf);

signals:
    // The text or a format choice changed.
    void entwurfGeaendert();

protected:
    bool eventFilter(QObject* objekt, QEvent* ereignis) override;
    void resizeEvent(QResizeEvent* ereignis) override;

private:
    QString alt() const;
    bool gezeigtFett() const { return _fett.value_or(_stil.fett()); }
    bool gezeigtKursiv() const { return _kursiv.value_or(_stil.kursiv()); }
    quint32 gezeigteFarbe() const { return _farbe.value_or(_info.farbe | 0xFF000000u); }
    // The frame of the text in overlay coordinates.
    QRectF rahmen() const;
    QToolButton* knopf(const QString& schluessel, const QString& zeichen, const QString& tipp,
                       std::function<void()> aktion);
    void leisteBauen();
    void darstellen();
    void anordnen();

    AnsichtSeite _seite;
    TextObjektInfo _info;
    Ende _beiEnde;
    Dialog _beiDialog;
    SchriftStil _stil;
    TextAusrichtung _erkannt = TextAusrichtung::links;
    TextAusrichtung _ausrichtung = TextAusrichtung::links;
    std::optional<bool> _fett;
    std::optional<bool> _kursiv;
    bool _unterstrichen = false;
    bool _durchgestrichen = false;
    bool _silbentrennung = true;
    std::optional<quint32> _farbe;
    bool _beendet = false;

    QTextEdit* _text = nullptr;
    QFrame* _leiste = nullptr;
    QList<std::pair<QToolButton*, std::function<bool()>>> _aktivWenn;
};

}  // namespace velmor
