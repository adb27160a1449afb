#pragma once
// Choosing a handwritten signature: the sheet of stored signatures, the
// drawing pad (mouse, pen or finger) and the import from a photo or scan.
// A new signature is appended to the store; a deleted one leaves it at once.

#include "data/anmerkungen/bild_stempel.h"
#include "data/anmerkungen/unterschrift.h"

#include <QDialog>
#include <QFuture>
#include <QImage>
#include <QList>
#include <QPointF>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class QPushButton;
class QVBoxLayout;

namespace velmor {

// A signature drawn into its box: the picture scaled to fit whole, or the
// strokes as dark-blue lines.
class UnterschriftVorschau : public QWidget {
public:
    UnterschriftVorschau(Unterschrift unterschrift, int hoehe, QWidget* eltern = nullptr);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    Unterschrift _unterschrift;
    QImage _bild;
};

// What the sheet and the pad answer: a signature, or the wish for a new one
// ("neu": draw, "bild": from a picture); neither when dismissed.
struct UnterschriftWahl {
    std::shared_ptr<const Unterschrift> unterschrift;
    QString aktion;
};

// The sheet of stored signatures ("unterschrift_liste"): row
// "unterschrift_<i>" answers that signature, its button
// "unterschrift_loeschen_<i>" deletes it from the store and from `liste`;
// "unterschrift_neu" and "unterschrift_aus_bild" ask for a new one.
class UnterschriftenListe : public QDialog {
public:
    UnterschriftenListe(UnterschriftenSpeicher speicher, QList<Unterschrift>& liste, QWidget* eltern);
    UnterschriftWahl wahl() const { return _wahl; }

    // Takes the row out at once, saves what stays and removes the signature
    // from the caller's list, so a later save there cannot bring it back.
    void _loeschen(qsizetype index);

private:
    void _zeilenBauen();

    UnterschriftenSpeicher _speicher;
    QList<Unterschrift>& _aufrufer;
    QList<Unterschrift> _liste;
    QVBoxLayout* _zeilen = nullptr;
    UnterschriftWahl _wahl;
};

// The pad dialog "Unterschrift zeichnen": the surface "unterschrift_feld"
// (520 × 220) takes strokes from mouse, pen and touch; "Speichern"
// ("unterschrift_uebernehmen") answers the normalised strokes, "Aus Bild …"
// ("unterschrift_bild_laden") the wish for a picture.
class UnterschriftZeichnen : public QDialog {
public:
    explicit UnterschriftZeichnen(QWidget* eltern);
    UnterschriftWahl wahl() const { return _wahl; }
    const QList<QList<QPointF>>& striche() const;

private:
    void _aktualisieren();

    class Flaeche;
    Flaeche* _flaeche = nullptr;
    QPushButton* _leeren = nullptr;
    QPushButton* _speichern = nullptr;
    UnterschriftWahl _wahl;
};

namespace unterschrift_dialog {

// Picks one image file and gives its bytes; none when cancelled. By default
// the file dialogs' image picker; replaceable.
extern std::function<QFuture<std::optional<QByteArray>>()> unterschriftBildWaehlen;

// The whole choice over the window of `kontext`: the sheet of stored
// signatures (the pad at once when there are none); a new signature, drawn
// or from a picture, is stored before it is answered. None when cancelled
// or when a picture shows no signature (the message bar says so).
QFuture<std::optional<Unterschrift>> unterschriftWaehlen(QWidget* kontext, UnterschriftenSpeicher speicher);

}  // namespace unterschrift_dialog

}  // namespace velmor
