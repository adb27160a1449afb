#pragma once
// A document of the PDF viewer component: an engine document opened from
// bytes, named by its source name, with its page list, its flags and the
// operations every subsystem runs on it (rendering a page, reading a page's
// text and links, encoding it to bytes, jobs with its native handle).
//
// The object lives on the user-interface thread; the engine document lives
// on the engine thread and is reached only through jobs. Closing (or
// destroying the object) closes the engine document; a job on its handle
// fails from then on with "Dokument ist geschlossen".
//
// Opening measures the first pages at once and sizes the rest with the
// engine's size query, which loads no page; the remaining pages are
// measured when a render loads them anyway, and by background jobs at low
// priority, so that what the user waits for goes first. Pages whose
// geometry changes on measuring or reloading are reported through
// seitenStatusGeaendert.
//
// A document may also be taken over from whoever opened the engine
// document and measured its pages already (the document model): it then
// shares that engine document and leaves its closing to its owner.

#include "plattform/ansicht_engine.h"
#include "plattform/ansicht_typen.h"
#include "plattform/zukunft.h"
#include "plattform/engine_arbeiter.h"

#include <QByteArray>
#include <QFuture>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QPromise>
#include <QSet>
#include <functional>
#include <memory>
#include <optional>

namespace velmor {

// The next candidate password, or none when there is no further one.
using KennwortGeber = std::function<std::optional<QString>()>;

// One render of a page through the document (thumbnails, previews).
struct SeitenRenderAnfrage {
    int seite = 0;  // 1-based
    int breite = 0;  // the whole page's pixel size
    int hoehe = 0;
    QRect ausschnitt;  // a part of that image; empty: the whole page
    // Memory to draw into: an image of the part's size that nothing else
    // holds (move it in); else the render makes its own.
    QImage ziel;
    // Without `ziel`: asked on the engine thread when the render starts,
    // for such an image made meanwhile (a null image: none).
    std::function<QImage(const QSize&)> zielNehmen;
    std::optional<quint32> hintergrund;  // none: opaque white
    bool mitAnmerkungen = true;
    bool mitFeldern = true;  // with mitAnmerkungen: form fields too
    std::optional<FarbMatrix> farbFilter;
    EnginePrioritaet prioritaet = EnginePrioritaet::Normal;
    std::optional<EngineAbbruch> abbruch;
};

class AnsichtDokument : public QObject {
    Q_OBJECT
public:
    // Opens `daten` under `quellName`: first without a password, then with
    // each candidate of `kennwoerter` while the engine says the password is
    // missing or wrong. Fails with EngineFehler (the engine's message) when
    // nothing opens it. The provider is called on the calling thread.
    static QFuture<std::shared_ptr<AnsichtDokument>> oeffnen(QByteArray daten, QString quellName,
                                                             KennwortGeber kennwoerter = {});

    // Shows an engine document someone else opened and owns (`handle`),
    // with its pages measured there: nothing is opened or measured again,
    // and closing this object leaves the engine document open. Pages whose
    // measure is not `geladen` are measured later as for an opened one.
    static std::shared_ptr<AnsichtDokument> uebernehmen(qint64 handle, QString quellName,
                                                        const QList<ansicht_engine::SeitenMass>& seiten,
                                                        quint32 rechte);

    // A name for a temporary document: `zweck` + ":" + the current time in
    // microseconds ("druck:1712345678901234").
    static QString temporaererName(const QString& zweck);

    // Opens a temporary document (never shown), runs `arbeit` with its
    // engine document on the engine thread and closes it again on every
    // path: success, failure of opening or of the work, cancellation.
    template <typename F>
    static auto mitTemporaerem(QByteArray daten, QString name, F arbeit, KennwortGeber kennwoerter = {},
                               EngineAuftrag auftrag = {})
        -> QFuture<std::decay_t<std::invoke_result_t<F&, FPDF_DOCUMENT>>>;

    ~AnsichtDokument() override;

    const QString& quellName() const { return _quellName; }
    // The native handle; 0 once closed.
    qint64 nativerHandle() const { return _handle; }
    bool istGeschlossen() const { return _handle == 0; }
    // Closes the engine document (its held pages first) and stops every
    // queued job of this object. Idempotent.
    void schliessen();

    int seitenAnzahl() const { return int(_seiten.size()); }
    const QList<AnsichtSeite>& seiten() const { return _seiten; }
    // The page with the 1-based number, or none.
    std::optional<AnsichtSeite> seite(int nummer) const;
    // Every page measured (or found not to load).
    bool allesGemessen() const { return _offen == 0; }
    // Whether closing this object closes the engine document.
    bool besitztDokument() const { return _besitzt; }

    // The permission bits (FPDF_GetDocPermissions); all set without security.
    quint32 rechte() const { return _rechte; }
    bool kopierenErlaubt() const { return (_rechte & 0x10u) != 0; }

    // 0-based indices of the pages with relevant annotations; none until
    // every page has been measured (none tells readers to read every page).
    const std::optional<QSet<int>>& annotatedPages() const { return _annotatedPages; }
    // While set, renders keep their pages in the process-wide cache of held
    // pages. False when opened.
    bool keepPageLoaded() const { return _keepPageLoaded; }
    void setzeKeepPageLoaded(bool an);
    // The background of every render of this document; 0 is transparent.
    // Unset when opened.
    std::optional<quint32> backgroundOverride() const { return _backgroundOverride; }
    void setzeBackgroundOverride(std::optional<quint32> farbe);

    // Runs `aufgabe(FPDF_DOCUMENT)` on the engine thread; fails with
    // "Dokument ist geschlossen" once the document is closed.
    template <typename F>
    auto mitHandle(F aufgabe, EngineAuftrag auftrag = {}) {
        return EngineArbeiter::instanz().mitDokument(_handle, std::move(aufgabe), std::move(auftrag));
    }

    // Renders a page (the document's flags copied into the request). A null
    // image when the page does not load. With `vorziehen`, it is set to a
    // call that gives the image as soon as the engine has drawn it, before
    // the future (which finishes through the window's event loop) has it:
    // for a paint that comes first. It gives none while the engine draws,
    // and for a render that measured the page, whose size is taken in the
    // future's way.
    QFuture<QImage> seiteRendern(SeitenRenderAnfrage anfrage,
                                 std::function<std::optional<QImage>()>* vorziehen = nullptr);
    // The page's text with its character boxes (kept once read).
    QFuture<SeitenZeichen> seitenText(int nummer, EnginePrioritaet prioritaet = EnginePrioritaet::Normal);
    // The text, if already read.
    std::optional<SeitenZeichen> seitenTextFalls(int nummer) const;
    // The page's links (kept once read); destinations in their target
    // page's space.
    QFuture<QList<PdfLink>> seitenLinks(int nummer, EnginePrioritaet prioritaet = EnginePrioritaet::Normal);
    std::optional<QList<PdfLink>> seitenLinksFalls(int nummer) const;
    // The document as bytes without its security (encryption, permissions).
    QFuture<QByteArray> alsBytesOhneSchutz();

    // Measures the given pages again (after they changed on the engine
    // side), drops what was read of them and reports them through
    // seitenStatusGeaendert. Pages already measured keep annotatedPages up
    // to date: a page whose count fell to 0 leaves it, one above 0 joins.
    QFuture<void> seitenNeuLaden(const QList<int>& nummern);

signals:
    // Pages (1-based numbers) whose page object changed: reloaded, or found
    // to differ in size, rotation or origin when they were measured.
    void seitenStatusGeaendert(const QList<int>& nummern);
    // Anything of the page list, the flags or the measuring changed.
    void geaendert();

private:
    friend struct AnsichtDokumentBauer;
    AnsichtDokument(QString quellName, const ansicht_engine::Geoeffnet& geoeffnet, bool besitzt);
    void _weiterMessen();
    void _massUebernehmen(const QList<ansicht_engine::SeitenMass>& masse, bool neuGeladen);
    static AnsichtSeite _seiteAus(const ansicht_engine::SeitenMass& m);

    QString _quellName;
    qint64 _handle = 0;
    bool _besitzt = true;
    quint32 _rechte = 0xFFFFFFFF;
    QList<AnsichtSeite> _seiten;
    QList<bool> _erledigt;  // per page: measured, or found not to load
    int _offen = 0;         // pages not yet erledigt
    int _messStart = 0;     // where background measuring looks next
    bool _messenLaeuft = false;
    QSet<int> _gesammelt;  // pages with annotations found while measuring
    std::optional<QSet<int>> _annotatedPages;
    bool _keepPageLoaded = false;
    std::optional<quint32> _backgroundOverride;
    EngineAbbruch _abbruch;  // stops every queued job at closing
    // What was read of the pages (the last 256), and reads under way.
    template <typename T>
    struct Gelesen {
        QHash<int, T> fertig;
        QHash<int, QFuture<T>> laufend;
    };
    template <typename T, typename Starten>
    QFuture<T> _lesen(Gelesen<T>& gelesen, int nummer, Starten starten);
    Gelesen<SeitenZeichen> _texte;
    Gelesen<QList<PdfLink>> _links;
};

// ---- template ---------------------------------------------------------------

template <typename F>
auto AnsichtDokument::mitTemporaerem(QByteArray daten, QString name, F arbeit, KennwortGeber kennwoerter,
                                     EngineAuftrag auftrag)
    -> QFuture<std::decay_t<std::invoke_result_t<F&, FPDF_DOCUMENT>>> {
    using T = std::decay_t<std::invoke_result_t<F&, FPDF_DOCUMENT>>;
    auto promise = std::make_shared<QPromise<T>>();
    promise->start();
    QFuture<T> ergebnis = promise->future();
    auto geoeffnet = oeffnen(std::move(daten), std::move(name), std::move(kennwoerter));
    zukunft::wennFertig(
        nullptr, geoeffnet,
        [promise, arbeit = std::move(arbeit),
         auftrag = std::move(auftrag)](QFuture<std::shared_ptr<AnsichtDokument>> f) mutable {
            std::shared_ptr<AnsichtDokument> dokument;
            try {
                if (f.resultCount() > 0)
                    dokument = f.result();
                else
                    f.waitForFinished();  // rethrows a failure
            } catch (...) {
                promise->setException(std::current_exception());
                promise->finish();
                return;
            }
            if (!dokument) {
                promise->future().cancel();
                promise->finish();
                return;
            }
            // The document goes with the last copy of this pointer, which
            // the continuation below holds until the work has ended.
            zukunft::wennFertig(nullptr, dokument->mitHandle(std::move(arbeit), std::move(auftrag)),
                                       [promise, dokument](QFuture<T> job) {
                                           dokument->schliessen();
                                           try {
                                               if (job.isCanceled() && job.resultCount() == 0) {
                                                   job.waitForFinished();  // rethrows a failure
                                                   promise->future().cancel();
                                               } else if constexpr (std::is_void_v<T>) {
                                                   job.waitForFinished();
                                               } else {
                                                   promise->addResult(job.result());
                                               }
                                           } catch (...) {
                                               promise->setException(std::current_exception());
                                           }
                                           promise->finish();
                                       });
        });
    return ergebnis;
}

}  // namespace velmor
