/*
 * Opens a PDF on the engine thread and keeps its page list, measures and read texts and links on
 * the thread that owns the object. Requests go out as engine jobs carrying the native handle, and
 * continuations bring the results back to update the shared page state. Page sizes may start as
 * estimates: background jobs and renders replace them, and both feed _massUebernehmen, which keeps
 * the count of open pages and sends the signals. Closing sets the handle to 0, and the measuring
 * and the continuations check for that.
 */
#include "plattform/ansicht_dokument.h"

#include "plattform/zukunft.h"
#include "plattform/zukunft_vorab.h"

#include <QDateTime>
#include <QPromise>
#include <QThread>

namespace velmor {

namespace {

// How long the opening job measures pages before it hands the document
// over, and how long each later measuring job runs: short enough that a
// visible page's render never waits long behind one.
constexpr int oeffnenMessZeitMs = 10;
constexpr int messSchrittMs = 12;
// Pages one background measuring job is given at most.
constexpr int messSchrittSeiten = 64;

// One opening: tries the candidates one after the other, each attempt a
// job of its own, asking the provider on the calling thread.
struct Oeffnen : std::enable_shared_from_this<Oeffnen> {
    // Kept until the opening ends, because a further password attempt needs the same bytes again.
    // Copying them into a job shares the data, as QByteArray is implicitly shared.
    QByteArray daten;
    QString quellName;
    KennwortGeber kennwoerter;
    // Stays open across all attempts. It is finished once, by the attempt that succeeds or the
    // failure that ends the opening.
    QPromise<std::shared_ptr<AnsichtDokument>> promise;

    void versuchen(const QByteArray& passwort) {
        auto job = EngineArbeiter::instanz().ausfuehren(
            [daten = daten, passwort] { return ansicht_engine::oeffnen(daten, passwort, oeffnenMessZeitMs); },
            EnginePrioritaet::Hoch);
        // Nothing else holds this object once oeffnen() has returned, so the continuation must own
        // a reference or the promise would die with the attempt still running.
        auto selbst = shared_from_this();
        zukunft::wennFertig(nullptr, job, [selbst](QFuture<ansicht_engine::Geoeffnet> f) {
            selbst->fertig(f);
        });
    }

    void fertig(QFuture<ansicht_engine::Geoeffnet> f);
};

}  // namespace

// The constructor is private; the opening hands out the object.
struct AnsichtDokumentBauer {
    // With `besitzt` false, closing the object releases its held pages but leaves the engine
    // document open.
    static std::shared_ptr<AnsichtDokument> bauen(const QString& name, const ansicht_engine::Geoeffnet& g,
                                                  bool besitzt = true);
};

// Ends the opening or starts the next attempt. With a provider giving "a" and then "b" for a
// document locked with "b", the attempts are the empty password, "a" and "b"; the third fulfils
// the promise.
void Oeffnen::fertig(QFuture<ansicht_engine::Geoeffnet> f) {
    try {
        const ansicht_engine::Geoeffnet g = f.result();
        promise.addResult(AnsichtDokumentBauer::bauen(quellName, g));
        promise.finish();
        return;
    } catch (const EngineFehler& fehler) {
        // Only the password message leads to another attempt. Any other engine error, such as for
        // damaged data, ends the opening without asking the provider.
        if (fehler.meldung() == EngineArbeiter::passwortMeldung() && kennwoerter) {
            if (const std::optional<QString> naechstes = kennwoerter()) {
                versuchen(naechstes->toUtf8());
                // Leaves without finishing the promise, which now belongs to the attempt just
                // started.
                return;
            }
        }
        // Reached when the provider is missing or has no further candidate, so the caller gets the
        // error of the last attempt.
        promise.setException(std::current_exception());
    } catch (...) {
        promise.setException(std::current_exception());
    }
    promise.finish();
}

std::shared_ptr<AnsichtDokument> AnsichtDokumentBauer::bauen(const QString& name,
                                                             const ansicht_engine::Geoeffnet& g, bool besitzt) {
    // The object lives on the thread that made it; whoever lets go of the
    // last reference elsewhere (a job's captures) leaves the deleting to it.
    return std::shared_ptr<AnsichtDokument>(new AnsichtDokument(name, g, besitzt), [](AnsichtDokument* d) {
        // The destructor closes the document and touches members without a lock, so it has to run
        // on the object's own thread. deleteLater() needs that thread's event loop to be running.
        if (d->thread() == QThread::currentThread())
            delete d;
        else
            d->deleteLater();
    });
}

std::shared_ptr<AnsichtDokument> AnsichtDokument::uebernehmen(qint64 handle, QString quellName,
                                                              const QList<ansicht_engine::SeitenMass>& seiten,
                                                              quint32 rechte) {
    // Filled in as if an opening had returned it, so that owned and taken-over documents share one
    // constructor and one way of measuring.
    ansicht_engine::Geoeffnet g;
    g.handle = handle;
    g.rechte = rechte;
    g.seiten = seiten;
    return AnsichtDokumentBauer::bauen(quellName, g, false);
}

QFuture<std::shared_ptr<AnsichtDokument>> AnsichtDokument::oeffnen(QByteArray daten, QString quellName,
                                                                   KennwortGeber kennwoerter) {
    // Has to be made as a shared_ptr, since versuchen() calls shared_from_this().
    auto vorgang = std::make_shared<Oeffnen>();
    vorgang->daten = std::move(daten);
    vorgang->quellName = std::move(quellName);
    vorgang->kennwoerter = std::move(kennwoerter);
    vorgang->promise.start();
    QFuture<std::shared_ptr<AnsichtDokument>> ergebnis = vorgang->promise.future();
    // The first attempt uses an empty password, so the provider is not asked for a document that
    // needs none.
    vorgang->versuchen({});
    return ergebnis;
}

QString AnsichtDokument::temporaererName(const QString& zweck) {
    return zweck + u':' + QString::number(QDateTime::currentMSecsSinceEpoch() * 1000);
}

AnsichtDokument::AnsichtDokument(QString quellName, const ansicht_engine::Geoeffnet& g, bool besitzt)
    : _quellName(std::move(quellName)), _handle(g.handle), _besitzt(besitzt), _rechte(g.rechte) {
    _seiten.reserve(g.seiten.size());
    _erledigt.reserve(g.seiten.size());
    // Pages that are not `geladen` carry a provisional size and count as open. With 100 pages of
    // which 10 are loaded, _offen becomes 90 and the annotation set stays unset until the other 90
    // are done.
    for (const auto& m : g.seiten) {
        _seiten << _seiteAus(m);
        _erledigt << m.geladen;
        if (m.geladen && m.annots > 0)
            _gesammelt.insert(m.index);
        else if (!m.geladen)
            ++_offen;
    }
    // A document without pages counts as measured too and gets an empty annotation set rather than
    // none.
    if (allesGemessen())
        _annotatedPages = _gesammelt;
    else
        _weiterMessen();
}

AnsichtDokument::~AnsichtDokument() { schliessen(); }

void AnsichtDokument::schliessen() {
    // The handle 0 marks a closed document, which makes a second call, or the destructor after an
    // explicit close, do nothing.
    if (_handle == 0)
        return;
    // Comes before the closing job is queued, so that waiting measuring and reading jobs do not
    // hold it up.
    _abbruch.abbrechen();
    // High priority: the engine document (and its held pages) go before
    // anything else still queued for the engine. A document taken over
    // stays open for its owner; only the pages held for this object go.
    const qint64 handle = _handle;
    if (_besitzt)
        EngineArbeiter::instanz().dokumentSchliessen(handle, EnginePrioritaet::Hoch);
    else
        EngineArbeiter::instanz().ausfuehren([handle] { ansicht_engine::_gehalteneSeitenFreigeben(handle); },
                                             EnginePrioritaet::Hoch);
    // From here on mitHandle() passes 0 and new jobs fail. Finished texts and links are kept, so
    // those already read can still be had after closing.
    _handle = 0;
    // Otherwise a later call would join a read that was just stopped instead of getting the
    // failure of a closed document.
    _texte.laufend.clear();
    _links.laufend.clear();
}

AnsichtSeite AnsichtDokument::_seiteAus(const ansicht_engine::SeitenMass& m) {
    AnsichtSeite s;
    // The engine counts pages from 0, the page list's numbers from 1: index 0 becomes page 1.
    s.nummer = m.index + 1;
    s.breite = m.breite;
    s.hoehe = m.hoehe;
    s.drehung = m.drehung;
    s.ursprung = m.ursprung;
    s.geladen = m.geladen;
    s.annots = m.annots;
    return s;
}

std::optional<AnsichtSeite> AnsichtDokument::seite(int nummer) const {
    if (nummer < 1 || nummer > seitenAnzahl())
        return std::nullopt;
    return _seiten[nummer - 1];
}

void AnsichtDokument::setzeKeepPageLoaded(bool an) {
    if (_keepPageLoaded == an)
        return;
    // Takes effect with the next render, since seiteRendern() copies the flag into its request;
    // renders already queued keep the old value.
    _keepPageLoaded = an;
    emit geaendert();
}

void AnsichtDokument::setzeBackgroundOverride(std::optional<quint32> farbe) {
    if (_backgroundOverride == farbe)
        return;
    _backgroundOverride = farbe;
    emit geaendert();
}

void AnsichtDokument::_weiterMessen() {
    // At most one measuring job is under way. Each one starts its successor when it ends, so a
    // second chain would measure the same pages twice.
    if (_handle == 0 || allesGemessen() || _messenLaeuft)
        return;
    QList<int> indizes;
    for (int i = _messStart; i < seitenAnzahl() && indizes.size() < messSchrittSeiten; ++i)
        if (!_erledigt[i])
            indizes << i;
    if (indizes.isEmpty()) {
        // Pages before the start were left by renders that failed meanwhile.
        _messStart = 0;
        for (int i = 0; i < seitenAnzahl() && indizes.size() < messSchrittSeiten; ++i)
            if (!_erledigt[i])
                indizes << i;
    }
    _messenLaeuft = true;
    // Low priority: renders and the reads of visible pages go first.
    auto job = mitHandle([indizes](FPDF_DOCUMENT d) { return ansicht_engine::messen(d, indizes, messSchrittMs); },
                         {EnginePrioritaet::Niedrig, _abbruch});
    zukunft::wennFertig(this, job, [this](QFuture<QList<ansicht_engine::SeitenMass>> f) {
        // Cleared before the early returns below, so that a failed or stopped job does not shut
        // out later measuring.
        _messenLaeuft = false;
        QList<ansicht_engine::SeitenMass> masse;
        try {
            if (f.resultCount() == 0)
                return;  // closed or stopped
            masse = f.result();
        } catch (const Fehler&) {
            return;
        }
        // The time limit can end a job before its list is through, so the next one starts after
        // the last page really measured. If 20 to 83 were asked and 31 came last, the next list
        // begins at 32.
        if (!masse.isEmpty())
            _messStart = masse.last().index + 1;
        // Must come before the next call, which picks its pages by _erledigt and would otherwise
        // ask for these again.
        _massUebernehmen(masse, false);
        _weiterMessen();
    });
}

// Takes measures into the page list, from background jobs and renders with `neuGeladen` false and
// from seitenNeuLaden() with true. A first measure counts once; a reload overwrites what is there
// and drops what was read of the page.
void AnsichtDokument::_massUebernehmen(const QList<ansicht_engine::SeitenMass>& masse, bool neuGeladen) {
    QList<int> nummern;
    bool etwas = false;
    for (const auto& m : masse) {
        if (m.index < 0 || m.index >= seitenAnzahl())
            continue;
        // A page measured before (by a render that loaded it) stays as it
        // was; only a reload measures it anew.
        if (!neuGeladen && _erledigt[m.index])
            continue;
        etwas = true;
        const AnsichtSeite neu = _seiteAus(m);
        AnsichtSeite& alt = _seiten[m.index];
        // Compared before the old entry is overwritten. A page estimated at 612 x 792 and measured
        // the same is not reported as changed, though geaendert() still goes out.
        const bool formGeaendert = alt.breite != neu.breite || alt.hoehe != neu.hoehe ||
                                   alt.drehung != neu.drehung || !(alt.ursprung == neu.ursprung);
        alt = neu;
        if (neuGeladen || formGeaendert)
            nummern << neu.nummer;
        // Guards the count: a reload may hit a page already done, and lowering _offen twice for it
        // would make allesGemessen() true too early or never.
        if (!_erledigt[m.index]) {
            _erledigt[m.index] = true;
            --_offen;
        }
        if (neuGeladen) {
            _texte.fertig.remove(neu.nummer);
            _links.fertig.remove(neu.nummer);
            // While the set is still unset nothing is lost, because _gesammelt below records the
            // page and is copied once the last page is done.
            if (_annotatedPages) {
                if (m.annots > 0)
                    _annotatedPages->insert(m.index);
                else
                    _annotatedPages->remove(m.index);
            }
        }
        if (m.annots > 0)
            _gesammelt.insert(m.index);
        else
            _gesammelt.remove(m.index);
    }
    if (!etwas)
        return;
    if (allesGemessen() && !_annotatedPages)
        _annotatedPages = _gesammelt;
    // The signals come last, so that a slot reading the page list, the annotation set or
    // allesGemessen() finds them all up to date.
    if (!nummern.isEmpty())
        emit seitenStatusGeaendert(nummern);
    emit geaendert();
}

QFuture<QImage> AnsichtDokument::seiteRendern(SeitenRenderAnfrage anfrage,
                                              std::function<std::optional<QImage>()>* vorziehen) {
    ansicht_engine::RenderAuftrag a;
    a.handle = _handle;
    a.index = anfrage.seite - 1;
    a.vollBreite = anfrage.breite;
    a.vollHoehe = anfrage.hoehe;
    a.ausschnitt = anfrage.ausschnitt;
    a.ziel = std::move(anfrage.ziel);
    a.zielNehmen = std::move(anfrage.zielNehmen);
    a.hintergrund = anfrage.hintergrund;
    a.backgroundOverride = _backgroundOverride;
    a.keepPageLoaded = _keepPageLoaded;
    a.mitAnmerkungen = anfrage.mitAnmerkungen;
    a.mitFeldern = anfrage.mitFeldern;
    a.farbFilter = anfrage.farbFilter;
    a.vormultipliziert = true;
    // The bounds are checked first because _erledigt is indexed with it; page number 0, for
    // example, gives index -1.
    const bool messen = a.index >= 0 && a.index < seitenAnzahl() && !_erledigt[a.index];
    a.messen = messen;
    EngineAuftrag auftrag(anfrage.prioritaet);
    auftrag.abbruch = anfrage.abbruch;
    using Ergebnis = std::pair<QImage, std::optional<ansicht_engine::SeitenMass>>;
    auto job = EngineArbeiter::instanz().mitDokument(
        _handle,
        [a = std::move(a)](FPDF_DOCUMENT) mutable {
            // A page not measured yet is measured while the render has it
            // loaded, so that it is not loaded once more for that alone.
            ansicht_engine::SeitenMass mass;
            // Read before `a` is moved into the render, after which its fields may no longer be
            // relied on.
            const bool messen = a.messen;
            QImage bild = ansicht_engine::rendern(std::move(a), &mass);
            // A page that did not load yields no measure and stays open, for a background job to
            // take up.
            return Ergebnis{std::move(bild), messen && mass.geladen ? std::optional(mass) : std::nullopt};
        },
        std::move(auftrag));
    if (vorziehen)
        *vorziehen = [job]() -> std::optional<QImage> {
            // result() would block on a job still running and cannot be called without a result,
            // so all three are ruled out first.
            if (!job.isFinished() || job.isCanceled() || job.resultCount() == 0)
                return std::nullopt;
            try {
                const Ergebnis e = job.result();
                // The page's real size is not in the page list yet. Giving the image now would
                // show it against the old size.
                if (e.second)
                    return std::nullopt;
                return e.first;
            } catch (...) {
                return std::nullopt;
            }
        };
    // Continued once the render has come to the window's thread: then() on
    // the engine's future could meet the moment the job finishes and run
    // twice.
    QFuture<Ergebnis> hier = zukunft::hierFertig(job);
    // Nothing of this object is needed, so the continuation is not tied to it.
    if (!messen)
        return hier.then(QtFuture::Launch::Sync, [](const Ergebnis& e) { return e.first; });
    // Bound to this object because it changes the page list. After closing, the measure is dropped
    // but the image is still delivered.
    return hier.then(this, [this](const Ergebnis& e) {
        if (e.second && _handle != 0)
            _massUebernehmen({*e.second}, false);
        return e.first;
    });
}

// Answers from the finished reads, then joins a read under way, and only then starts one. Two
// calls for page 7 in a row share one job, which keeps the priority of the first call.
template <typename T, typename Starten>
QFuture<T> AnsichtDokument::_lesen(Gelesen<T>& gelesen, int nummer, Starten starten) {
    constexpr int behalten = 256;
    if (auto it = gelesen.fertig.constFind(nummer); it != gelesen.fertig.constEnd())
        return QtFuture::makeReadyFuture<T>(T(*it));
    if (auto it = gelesen.laufend.constFind(nummer); it != gelesen.laufend.constEnd())
        return *it;
    QFuture<T> job = starten();
    gelesen.laufend.insert(nummer, job);
    // `gelesen` is a member: the watcher goes with this object.
    zukunft::wennFertig(this, job, [&gelesen, nummer](QFuture<T> f) {
        // Removed on failure as well, so that the next call tries the page again instead of
        // getting the failed future back.
        gelesen.laufend.remove(nummer);
        if (f.resultCount() == 0)
            return;
        // Makes room before inserting, so the store does not grow beyond 256 pages.
        if (gelesen.fertig.size() >= behalten)
            gelesen.fertig.erase(gelesen.fertig.begin());
        gelesen.fertig.insert(nummer, f.result());
    });
    return job;
}

QFuture<SeitenZeichen> AnsichtDokument::seitenText(int nummer, EnginePrioritaet prioritaet) {
    const int index = nummer - 1;
    const qint64 handle = _handle;
    // Capturing by reference is fine here, as _lesen() runs this at once or not at all. The inner
    // job runs later on the engine thread and therefore takes copies.
    return _lesen(_texte, nummer, [&] {
        return mitHandle(
            [index, handle](FPDF_DOCUMENT d) {
                return ansicht_engine::seitenText(d, index, ansicht_engine::_gehalteneSeiteFalls(handle, index));
            },
            {prioritaet, _abbruch});
    });
}

std::optional<SeitenZeichen> AnsichtDokument::seitenTextFalls(int nummer) const {
    if (auto it = _texte.fertig.constFind(nummer); it != _texte.fertig.constEnd())
        return *it;
    return std::nullopt;
}

QFuture<QList<PdfLink>> AnsichtDokument::seitenLinks(int nummer, EnginePrioritaet prioritaet) {
    const int index = nummer - 1;
    return _lesen(_links, nummer, [&] {
        // Destinations come in their target page's user space; the origins
        // of the pages as known now turn them into page space.
        QList<PdfPunkt> urspruenge;
        // Copied here because the page list belongs to this thread and must not be read from the
        // engine thread.
        urspruenge.reserve(_seiten.size());
        for (const AnsichtSeite& s : _seiten)
            urspruenge << s.ursprung;
        return mitHandle(
            [index, urspruenge, handle = _handle](FPDF_DOCUMENT d) {
                QList<PdfLink> links =
                    ansicht_engine::seitenLinks(d, index, ansicht_engine::_gehalteneSeiteFalls(handle, index));
                for (PdfLink& l : links) {
                    // Links without a destination in the document, or with a page number outside
                    // the list, are passed on unchanged.
                    if (!l.ziel || l.ziel->seite < 1 || l.ziel->seite > urspruenge.size())
                        continue;
                    // The origin is that of the target page, not of the page holding the link.
                    // With an origin of (10, 20), a destination at left 110 and top 720 becomes
                    // 100 and 700.
                    const PdfPunkt& u = urspruenge[l.ziel->seite - 1];
                    // Left and top are optional separately; a missing one stays missing rather
                    // than becoming a negative offset.
                    if (l.ziel->links)
                        *l.ziel->links -= u.x;
                    if (l.ziel->oben)
                        *l.ziel->oben -= u.y;
                }
                return links;
            },
            {prioritaet, _abbruch});
    });
}

std::optional<QList<PdfLink>> AnsichtDokument::seitenLinksFalls(int nummer) const {
    if (auto it = _links.fertig.constFind(nummer); it != _links.fertig.constEnd())
        return *it;
    return std::nullopt;
}

QFuture<QByteArray> AnsichtDokument::alsBytesOhneSchutz() {
    return mitHandle([](FPDF_DOCUMENT d) { return ansicht_engine::ohneSchutzSpeichern(d); });
}

QFuture<void> AnsichtDokument::seitenNeuLaden(const QList<int>& nummern) {
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    QFuture<void> ergebnis = promise->future();
    const qint64 handle = _handle;
    auto job = mitHandle(
        [handle, nummern](FPDF_DOCUMENT d) {
            QList<ansicht_engine::SeitenMass> masse;
            // Asked of the engine rather than taken from the page list, which this thread must not
            // touch.
            const int anzahl = pdfium::_pdfiumLaden().FPDF_GetPageCount(d);
            for (int nummer : nummern) {
                if (nummer < 1 || nummer > anzahl)
                    continue;
                // The held page shows the state before the change, and later text and link reads
                // would otherwise be given it again.
                ansicht_engine::_gehalteneSeiteVerwerfen(handle, nummer - 1);
                masse << ansicht_engine::seiteMessen(d, nummer - 1);
            }
            return masse;
        },
        {EnginePrioritaet::Hoch, _abbruch});
    // The measures are taken over before the promise finishes, so whoever waits for the future
    // finds the new page list in place.
    zukunft::wennFertig(this, job, [this, promise](QFuture<QList<ansicht_engine::SeitenMass>> f) {
        try {
            if (f.resultCount() > 0)
                _massUebernehmen(f.result(), true);
            else
                f.waitForFinished();
        } catch (...) {
            promise->setException(std::current_exception());
        }
        promise->finish();
    });
    return ergebnis;
}

}  // namespace velmor
