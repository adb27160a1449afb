#pragma once
// The preview of a signature stamp in the signing dialog: the same layout
// the PDF appearance draws, for a stamp of 200 × 60 points, scaled to the
// width it is given at 10:3. Only the font differs: the system's Arial
// instead of the PDF's Helvetica.

#include "data/signieren/signatur_stil.h"

#include <QDateTime>
#include <QImage>
#include <QString>
#include <QWidget>

namespace velmor {

struct VorschauDaten {
    SignaturStil stil;
    QString name;
    QDateTime zeit;
    QString grund;
    QString ort;
    QString aussteller;
};

class SignaturVorschau : public QWidget {
public:
    static constexpr double breitePt = 200;
    static constexpr double hoehePt = 60;

    explicit SignaturVorschau(VorschauDaten daten, QWidget* eltern = nullptr);
    // New values; the stamp is laid out afresh at the next paint.
    void setzen(VorschauDaten daten);
    const VorschauDaten& daten() const { return _daten; }
    // The layout the preview paints.
    SignaturAufbau aufbau() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int breite) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    VorschauDaten _daten;
    // The picture decoded from the unchanged bytes; null without one.
    QImage _bild;
};

}  // namespace velmor
