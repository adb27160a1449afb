#pragma once
// The settings dialog: language, appearance, night mode, form recognition,
// author, pen and marker colour, stroke width and font size, and the
// update section. The controls change a working copy; only "Speichern"
// writes it into the settings.

#include <QDialog>
#include <QFuture>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QSlider;

namespace velmor {

class Schalter;

class EinstellungenDialog : public QDialog {
    Q_OBJECT
public:
    explicit EinstellungenDialog(QWidget* parent = nullptr);

    // The values shown and changed by the controls.
    struct Kopie {
        qint64 farbe = 0;
        qint64 markerFarbe = 0;
        double breite = 0;
        double schriftgroesse = 0;
    };
    const Kopie& kopie() const { return _kopie; }

protected:
    void changeEvent(QEvent* ereignis) override;
    bool eventFilter(QObject* objekt, QEvent* ereignis) override;

private:
    void _aktualisieren();
    void _speichern();

    Kopie _kopie;
    QScrollArea* _rolle = nullptr;
    QLabel* _ueberschrift = nullptr;
    QLabel* _spracheBeschriftung = nullptr;
    QComboBox* _sprache = nullptr;
    QLabel* _darstellungBeschriftung = nullptr;
    QComboBox* _darstellung = nullptr;
    Schalter* _nacht = nullptr;
    QLabel* _nachtTitel = nullptr;
    QLabel* _nachtText = nullptr;
    Schalter* _formular = nullptr;
    QLabel* _formularTitel = nullptr;
    QLabel* _formularText = nullptr;
    QLabel* _autorBeschriftung = nullptr;
    QLineEdit* _autor = nullptr;
    QLabel* _stiftUeberschrift = nullptr;
    QList<QWidget*> _stiftFelder;
    QLabel* _markerUeberschrift = nullptr;
    QList<QWidget*> _markerFelder;
    QLabel* _breiteText = nullptr;
    QSlider* _breite = nullptr;
    QLabel* _groesseText = nullptr;
    QSlider* _groesse = nullptr;
    QLabel* _hinweis = nullptr;
    QLabel* _updateUeberschrift = nullptr;
    QLabel* _updateVersion = nullptr;
    QLabel* _updateZuletzt = nullptr;
    QPushButton* _abbrechen = nullptr;
    QPushButton* _ok = nullptr;
};

namespace einstellungen_dialog {

// Opens the dialog over the window of `kontext` (window-modal); completes
// when it has closed, saved or not.
QFuture<void> einstellungenZeigen(QWidget* kontext);

}  // namespace einstellungen_dialog
}  // namespace velmor
