#pragma once
// The reading view: the viewer area (the main viewer and, in the split
// view, the second one, with the loading circle and the magnifier on top),
// the places of the tool bar and the search bar above it, the status bar
// below it with the go-to-page dialog, the display transform (view turn and
// thin lines written into the shown bytes) and the viewers' settings. It
// owns these widgets, where the reader stood before a new rendering, the
// transformed bytes and the magnifier's position; the side panel lives in
// its viewer area but is a family of its own. The shown PDF itself is the
// editor's render snapshot, reached through the context.

#include "screens/editor/kontext.h"

#include "plattform/ansicht_dokument.h"

#include <QByteArray>
#include <QFuture>
#include <QMatrix4x4>
#include <QPointF>
#include <QPointer>
#include <QSize>
#include <QString>
#include <memory>
#include <optional>
#include <utility>

class QEvent;
class QObject;
class QVBoxLayout;
class QWidget;

namespace velmor {

class PdfAnsichtSteuerung;
class Statusleiste;
struct PdfAnsichtEinstellungen;

namespace pdf_editor_intern {
class AnsichtsFlaeche;
class Lupe;
class Ladekreis;
class TeilFlaeche;
}  // namespace pdf_editor_intern

class EditorLeseansicht : public EditorFamilie {
public:
    static constexpr double lupeGroesse = 180;
    static constexpr double lupeFaktor = 2.5;
    // The page-image budget of the second viewer (the main viewer's is
    // vorschau_aufloesung::seitenbildSpeicher).
    static constexpr qint64 zweiterBildSpeicher = 104857600;
    // The night-mode colour filter of the page images.
    static FarbMatrix nachtFilter();

    explicit EditorLeseansicht(EditorKontext& kontext);
    ~EditorLeseansicht() override;

    // The controllers of the main viewer (its own, when the workspace hands
    // none) and of the second one; the editor makes them first thing.
    void _steuerungenSetzen(PdfAnsichtSteuerung* eigen, PdfAnsichtSteuerung* zweite);
    // The size the editor will have once its window shows it: the main
    // viewer takes its share of it with the first rebuild.
    void _vorwegGroesseSetzen(std::optional<QSize> groesse) { _vorwegGroesse = groesse; }

    QWidget* _leseansichtBauen(QWidget* eltern);
    void _leseansichtAktualisieren();

    // The bytes to show for the shown PDF after the display transform (turn,
    // thin lines); none while the transform runs.
    std::optional<QByteArray> _anzeigeDaten(const QByteArray& gezeigt);
    // "" or "#d" + turn (+ "l" with thin lines).
    QString _anzeigeKennung() const;
    // The source names of the main and the second viewer.
    QString _quellName() const;
    QString _zweiterQuellName() const;
    // The candidate passwords for the shown PDF, each call from the start.
    KennwortGeber _ansichtKennwoerter() const;
    // The go-to-page dialog of the status bar.
    QFuture<void> _seiteWaehlen();
    // The magnifier follows the pointer over the pages, or goes.
    void _lupeUmschalten();

    PdfAnsicht* ansicht() const { return _ansicht; }
    PdfAnsicht* zweiteAnsicht() const { return _zweite; }
    AnsichtSteuerung& zweiterViewer() const;
    std::optional<QPointF> lupenPosition() const { return _lupenPosition; }
    QWidget* werkzeugPlatz() const { return _werkzeugPlatz; }

private:
    friend class pdf_editor_intern::AnsichtsFlaeche;

    // Tells the main viewer its share of `editor`, the size the editor will
    // have once shown, as the reading view lays it out (`mitLeisten`: with
    // the status bar).
    // False when it had nothing to do (the editor has its size, or shows
    // its page organiser).
    bool _ansichtsGroesseVorwegnehmen(const QSize& editor, bool mitLeisten);
    // The tool bar comes once the first view is painted (or cannot be).
    void _leistenFreigeben();
    void _flaecheAnordnen();
    void _seitenMassstabSetzen();
    // The page label of a page (1-based) for the status bar; none outside
    // the document or without labels.
    std::optional<QString> _beschriftungVon(std::optional<int> seite) const;
    PdfAnsichtEinstellungen _einstellungenFuer(bool zweite);
    void _viewerBereit(const std::shared_ptr<AnsichtDokument>& dokument);
    void _seiteGewechselt(std::optional<int> seite);
    void _zweiteAnsichtAktualisieren(const std::optional<QByteArray>& daten);
    void _lupeAktualisieren();
    // Every event of the application while the magnifier is on: it follows
    // the pointer inside the viewer area.
    void _lupenEreignis(QObject* objekt, QEvent* ereignis);

    std::optional<QString> _startKennwort;
    // The size the editor was built for, until the first rebuild used it.
    std::optional<QSize> _vorwegGroesse;
    // While the first page renders ahead for the window being built, the
    // window thread does nothing else the first frame does not need: the
    // tool bar and the side panel's content are built once that frame is
    // painted.
    bool _leistenAufgeschoben = false;
    std::optional<QByteArray> _umgeformtPdf;
    std::optional<QByteArray> _umgeformtAus;
    std::optional<std::pair<int, bool>> _umgeformtArt;
    bool _umformungLaeuft = false;
    std::optional<QPointF> _lupenPosition;
    // Where the view stood before the viewer loaded a new rendering, so
    // that the reader stays where they were.
    std::optional<QMatrix4x4> _wiederherstellen;
    std::optional<int> _wiederherstellenSeite;
    QString _geoeffnetQuelle;
    // Inputs of the viewers' settings when they were last set.
    QString _einstellungsStand;
    QString _zweiterEinstellungsStand;

    QWidget* _werkzeugPlatz = nullptr;
    pdf_editor_intern::AnsichtsFlaeche* _flaeche = nullptr;
    QWidget* _bereich = nullptr;
    pdf_editor_intern::Ladekreis* _laden = nullptr;
    pdf_editor_intern::TeilFlaeche* _teil = nullptr;
    PdfAnsicht* _ansicht = nullptr;
    PdfAnsichtSteuerung* _viewerEigen = nullptr;
    PdfAnsicht* _zweite = nullptr;
    PdfAnsichtSteuerung* _zweiterViewer = nullptr;
    QPointer<pdf_editor_intern::Lupe> _lupe;
    QVBoxLayout* _spalte = nullptr;
    Statusleiste* _statusleiste = nullptr;
};

}  // namespace velmor
