#pragma once
// The scan screen: the user picks a network scanner (found in the network
// or typed as an address), chooses source, colour and resolution, and
// scans; the pages of all scans collect in a strip where they are put in
// order or taken out. "PDF erstellen" hands the pages back; leaving the
// screen any other way gives none, and asks first while pages are there.

#include "data/drucken/escl.h"
#include "data/drucken/netzgeraete.h"
#include "data/umwandlung/scan_pdf.h"

#include <QDialog>
#include <QFuture>
#include <QList>
#include <QPixmap>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class QButtonGroup;
class QHBoxLayout;
class QLabel;
class QProgressBar;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace velmor {

class Navigator;
class Titelleiste;

// What the user chose in the settings sheet.
struct ScanWahl {
    int dpi = 300;
    ScanFarbe farbe = ScanFarbe::farbe;
    ScanQuelle quelle = ScanQuelle::glas;
};

// The settings of one scan for one scanner's capabilities. Accepted by
// "Scannen" (key "scan_starten"), rejected when dismissed. With the
// choice of the scan before, it starts from that: the same colour, the
// same source where the scanner has it, the resolution nearest to it.
class ScanEinstellungsBlatt : public QDialog {
    Q_OBJECT
public:
    explicit ScanEinstellungsBlatt(const ScannerFaehigkeiten& faehigkeiten, QWidget* parent = nullptr,
                                   std::optional<ScanWahl> vorher = std::nullopt);

    ScanWahl wahl() const { return _wahl; }
    // The resolutions offered: those nearest to 150, 200, 300 and 600,
    // ascending, without repeats.
    QList<int> angebot() const;
    // The scanner's resolution nearest to `gewuenscht`; of two as near,
    // the lower.
    int _passend(int gewuenscht) const;

private:
    QButtonGroup* _gruppe(QVBoxLayout* layout, const QString& schluessel, const QStringList& texte, int gewaehlt,
                          std::function<void(int)> waehlen);

    ScannerFaehigkeiten _faehigkeiten;
    ScanWahl _wahl;
};

class ScanSeite : public QWidget {
    Q_OBJECT
public:
    // The search of the network for scanners: found for each new one, done
    // once at the end; destroying what it returns cancels it.
    using Suche = std::function<std::unique_ptr<netzgeraete::Suche>(std::function<void(const NetzScanner&)> gefunden,
                                                                     std::function<void()> fertig)>;
    // Makes the scan client on first use.
    using KlientMacher = std::function<std::unique_ptr<EsclKlient>()>;

    explicit ScanSeite(Suche suche, KlientMacher klient = {}, QWidget* parent = nullptr);
    ~ScanSeite() override;

    // Pushes the screen on the navigator of `kontext`. Completes with the
    // pages (at least one) when the user creates the PDF, with none when
    // the screen is left otherwise (or there is no navigator).
    static QFuture<std::optional<QList<ScanBild>>> zeigen(QWidget* kontext, Suche suche);

    const QList<ScanBild>& seiten() const { return _seiten; }
    const QList<NetzScanner>& scanner() const { return _scanner; }
    bool sucht() const { return _sucht; }
    const std::optional<QString>& status() const { return _status; }

    // Starts the search again; scanners found before stay.
    void _suchen();
    // The address dialog, then a scan with the typed scanner.
    void _adresseEingeben();
    // Capabilities, the settings sheet, then one job; completes when all is
    // over (or the screen is gone).
    QFuture<void> _scannen(const NetzScanner& scanner);
    // Moves the page at `alt` to its final place `neu`.
    void _verschieben(int alt, int neu);
    void _entfernen(int index);
    // Ends the running scan; the pages received so far are kept.
    void _abbrechen();

signals:
    void fertig(const QList<ScanBild>& seiten);

protected:
    void changeEvent(QEvent* ereignis) override;
    void showEvent(QShowEvent* ereignis) override;

private:
    // Leaving would drop the scanned pages: asks, and leaves when the user
    // agrees (key "scan_verlassen_frage", its button "verwerfen").
    void _verlassenFragen();
    void _texteSetzen();
    void _scannerAufbauen();
    void _seitenAufbauen();
    void _zustandZeigen();
    void _statusSetzen(std::optional<QString> status);
    void _melden(const QString& text);
    void _hinzufuegen(const NetzScanner& scanner);
    EsclKlient& _klient();
    // The strip position under x (in strip coordinates), counted without
    // the page being dragged.
    int _platzBei(int x, int ohne) const;

    Suche _suche;
    KlientMacher _klientMacher;
    std::unique_ptr<EsclKlient> _klientObjekt;
    std::unique_ptr<netzgeraete::Suche> _laufendeSuche;
    QList<ScanBild> _seiten;
    QList<QPixmap> _vorschauen;  // one per page, at most 320 pixels high
    QList<NetzScanner> _scanner;
    bool _sucht = false;
    std::optional<QString> _status;
    bool _abgebrochen = false;
    // What was chosen for the last scan, in this visit or one before (the
    // settings keep it); the next one starts from it.
    std::optional<ScanWahl> _letzteWahl;

    QPointer<Navigator> _navigator;
    Titelleiste* _leiste = nullptr;
    QProgressBar* _fortschritt = nullptr;
    QWidget* _statusZeile = nullptr;
    QLabel* _statusText = nullptr;
    QPushButton* _abbrechenKnopf = nullptr;
    QLabel* _scannerTitel = nullptr;
    QProgressBar* _suchKreis = nullptr;
    QToolButton* _neuSuchen = nullptr;
    QLabel* _keinScanner = nullptr;
    QVBoxLayout* _scannerListe = nullptr;
    QPushButton* _adresseKnopf = nullptr;
    QLabel* _seitenTitel = nullptr;
    QWidget* _streifen = nullptr;
    QHBoxLayout* _streifenLayout = nullptr;
    QWidget* _streifenRahmen = nullptr;
    QPushButton* _pdfKnopf = nullptr;
};

}  // namespace velmor
