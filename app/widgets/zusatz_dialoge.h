#pragma once
// The dialogs that describe page additions (header, footer and page
// numbers, watermark, background) and the clean-up of hidden and personal
// data. Each opens modal with open() and answers through its future: the
// chosen values, or none when cancelled. The caller applies the answer.

#include "data/dokument/seiten_zusatz.h"

#include <QByteArray>
#include <QDialog>
#include <QFuture>
#include <QMap>
#include <QString>
#include <functional>
#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QVBoxLayout;
class QWidget;

namespace velmor {

// The answer of the additions dialog: remove them all, or the addition to
// set, on the current page only or not.
struct ZusatzWahl {
    bool entfernen = false;
    bool nurAktuelle = false;
    std::optional<SeitenZusatz> zusatz;
    bool operator==(const ZusatzWahl&) const = default;
};

// The answer of the background dialog: a picture (the file's bytes as
// chosen), else a colour; both none removes the backgrounds. `seiten` is
// "alle", "aktuell" or "markiert".
struct HintergrundWahl {
    std::optional<QByteArray> bild;
    std::optional<quint32> farbe;
    QString seiten;
    bool operator==(const HintergrundWahl&) const = default;
};

// The parts the clean-up is to remove.
struct BereinigenWahl {
    bool anhaenge = false;
    bool kommentare = false;
    bool lesezeichen = false;
    bool metadaten = false;
    bool skripte = false;
    bool operator==(const BereinigenWahl&) const = default;
};

// The additions dialog; shown by dokument_dialoge::zusatzDialog. Element
// keys: zusatz_text, zusatz_platzhalter_0 … 4, zusatz_lage, zusatz_farbe,
// zusatz_groesse, zusatz_winkel, zusatz_deckkraft (sliders in hundredths),
// zusatz_erste, zusatz_stellen, zusatz_aktuelle, zusatz_entfernen,
// zusatz_abbrechen, zusatz_ok.
class ZusatzDialog : public QDialog {
public:
    ZusatzDialog(QWidget* eltern, bool entfernenAnbieten, bool wasserzeichen);

    // The answer once the dialog was accepted.
    ZusatzWahl wahl() const;
    // Puts the placeholder in place of the text's selection, else at the
    // caret, and the caret right after it.
    void _platzhalter(const QString& platzhalter);
    // The colour choices in their order (ARGB → German label).
    static const QList<QPair<quint32, QString>>& _farben();

private:
    // A row of label, slider over [von, bis] and the value shown by `text`;
    // moving it stores the value in `wert`.
    QSlider* _regler(QVBoxLayout* layout, const QString& name, const QString& titel, double von, double bis,
                     double* wert, std::function<QString(double)> text);
    void _aktualisieren();

    bool _wasserzeichen;
    bool _entfernen = false;
    double _groesse;
    double _winkel;
    double _deckkraft;
    QLineEdit* _text = nullptr;
    QComboBox* _lage = nullptr;
    QComboBox* _farbe = nullptr;
    QWidget* _nummern = nullptr;
    QLineEdit* _erste = nullptr;
    QLineEdit* _stellen = nullptr;
    QCheckBox* _aktuelle = nullptr;
    QPushButton* _ok = nullptr;
};

namespace dokument_dialoge {

// "Wasserzeichen" or "Kopf-/Fußzeile und Seitenzahlen"; with
// `entfernenAnbieten` also "Alle entfernen".
QFuture<std::optional<ZusatzWahl>> zusatzDialog(QWidget* kontext, bool entfernenAnbieten, bool wasserzeichen);

}  // namespace dokument_dialoge

namespace schuetzen_dialoge {

// "Hintergrund": six colour swatches (hintergrund_farbe_0 … 5), a picture
// (hintergrund_bild, through the image file picker), the pages
// (hintergrund_seiten; "Markierte Seiten" only when `markiert`), and
// hintergrund_entfernen, hintergrund_ok.
QFuture<std::optional<HintergrundWahl>> hintergrundDialog(QWidget* kontext, bool markiert);

// "Dokument bereinigen": a check box per part with how many there are
// (bereinigen_metadaten, bereinigen_anhaenge, bereinigen_skripte,
// bereinigen_kommentare, bereinigen_lesezeichen; a part without any is
// disabled), and bereinigen_ok, enabled while one is ticked.
QFuture<std::optional<BereinigenWahl>> bereinigenDialog(QWidget* kontext, int anhaenge, int kommentare,
                                                        int lesezeichen, int metadaten, int skripte);

}  // namespace schuetzen_dialoge
}  // namespace velmor
