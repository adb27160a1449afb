#include "plattform/ansicht_dokument.h"

#include "plattform/zukunft.h"

#include <QDateTime>
#include <QPromise>

namespace velmor {

namespace {

// How long the opening job measures pages before it hands the document
// over, and how long each later measuring job runs: short enough that a
// visible page's render never waits long behind one.
constexpr int oeffnenMessZeitMs = 10;
constexpr int messSchrittMs = 12;

// One opening: tries the candidates one after the other, each attempt a
// job of its own, asking the provider on the calling thread.
struct Oeffnen : std::enable_shared_from_this<Oeffnen> {
    QByteArray daten;
    QString quellName;
    KennwortGeber kennwoerter;
    QPromise<std::shared_ptr<AnsichtDokument>> promise;

    void versuchen(const QByteArray& passwort) {
        auto job = EngineArbeiter::instanz().ausfuehren(
            [daten = daten, passwort] { return ansicht_engine::oeffnen(daten, passwort, oeffnenMessZeitMs); },
            EnginePrioritaet::Hoch);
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
    static std::shared_ptr<AnsichtDokument> bauen(const QString& name, const ansicht_engine::Geoeffnet& g);
};

void Oeffnen::fertig(QFuture<ansicht_engine::Geoeffnet> f) {
    try {
        const ansicht_engine::Geoeffnet g = f.result();
        promise.addResult(AnsichtDokumentBauer::bauen(quellName, g));
        promise.finish();
        return;
    } catch (const EngineFehler& fehler) {
        if (fehler.meldung() == EngineArbeiter::passwortMeldung() && kennwoerter) {
            if (const std::optional<QString> naechstes = kennwoerter()) {
                versuchen(naechstes->toUtf8());
                return;
            }
        }
        promise.setException(std::current_exception());
    } catch (...) {
        promise.setException(std::current_exception());
    }
    promise.finish();
}

std::shared_ptr<AnsichtDokument> AnsichtDokumentBauer::bauen(const QString& name,
                                                             const ansicht_engine::Geoeffnet& g) {
    return std::shared_ptr<AnsichtDokument>(new AnsichtDokument(name, g));
}

QFuture<std::shared_ptr<AnsichtDokument>> AnsichtDokument::oeffnen(QByteArray daten, QString quellName,
                                                                   KennwortGeber kennwoerter) {
    auto vorgang = std::make_shared<Oeffnen>();
    vorgang->daten = std::move(daten);
    vorgang->quellName = std::move(quellName);
    vorgang->kennwoerter = std::move(kennwoerter);
    vorgang->promise.start();
    QFuture<std::shared_ptr<AnsichtDokument>> ergebnis = vorgang->promise.future();
    vorgang->versuchen({});
    return ergebnis;
}

QString AnsichtDokument::temporaererName(const QString& zweck) {
    return zweck + u':' + QString::number(QDateTime::currentMSecsSinceEpoch() * 1000);
}

AnsichtDokument::AnsichtDokument(QString quellName, const ansicht_engine::Geoeffnet& g)
    : _quellName(std::move(quellName)), _handle(g.handle), _rechte(g.rechte) {
    _seiten.reserve(g.seiten.size());
    for (const auto& m : g.seiten)
        _seiten << _seiteAus(m);
    // The opening measured a prefix of the pages.
    while (_gemessenBis < int(g.seiten.size()) && g.seiten[_gemessenBis].geladen)
        ++_gemessenBis;
    for (int i = 0; i < _gemessenBis; ++i)
        if (g.seiten[i].annots > 0)
            _gesammelt.insert(i);
    if (allesGemessen())
        _annotatedPages = _gesammelt;
    else
        _weiterMessen();
}

AnsichtDokument::~AnsichtDokument() { schliessen(); }

void AnsichtDokument::schliessen() {
    if (_handle == 0)
        return;
    _abbruch.abbrechen();
    // High priority: the engine document (and its held pages) go before
    // anything else still queued for the engine.
    EngineArbeiter::instanz().dokumentSchliessen(_handle, EnginePrioritaet::Hoch);
    _handle = 0;
    _texte.laufend.clear();
    _links.laufend.clear();
}

AnsichtSeite AnsichtDokument::_seiteAus(const ansicht_engine::SeitenMass& m) {
    AnsichtSeite s;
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
    if (_handle == 0 || allesGemessen())
        return;
    const int von = _gemessenBis;
    const int bis = seitenAnzahl();
    auto job = mitHandle([von, bis](FPDF_DOCUMENT d) { return ansicht_engine::messen(d, von, bis, messSchrittMs); },
                         {EnginePrioritaet::Normal, _abbruch});
    zukunft::wennFertig(this, job, [this](QFuture<QList<ansicht_engine::SeitenMass>> f) {
        QList<ansicht_engine::SeitenMass> masse;
        try {
            if (f.resultCount() == 0)
                return;  // closed or stopped
            masse = f.result();
        } catch (const Fehler&) {
            return;
        }
        _massUebernehmen(masse, false);
        _weiterMessen();
    });
}

void AnsichtDokument::_massUebernehmen(const QList<ansicht_engine::SeitenMass>& masse, bool neuGeladen) {
    QList<int> nummern;
    for (const auto& m : masse) {
        if (m.index < 0 || m.index >= seitenAnzahl())
            continue;
        const AnsichtSeite neu = _seiteAus(m);
        AnsichtSeite& alt = _seiten[m.index];
        const bool formGeaendert = alt.breite != neu.breite || alt.hoehe != neu.hoehe ||
                                   alt.drehung != neu.drehung || !(alt.ursprung == neu.ursprung);
        alt = neu;
        if (neuGeladen || formGeaendert)
            nummern << neu.nummer;
        if (neuGeladen) {
            _texte.fertig.remove(neu.nummer);
            _links.fertig.remove(neu.nummer);
            if (m.annots > 0)
                _gesammelt.insert(m.index);
            else
                _gesammelt.remove(m.index);
            if (_annotatedPages) {
                if (m.annots > 0)
                    _annotatedPages->insert(m.index);
                else
                    _annotatedPages->remove(m.index);
            }
        } else if (m.index == _gemessenBis) {
            ++_gemessenBis;
            if (m.annots > 0)
                _gesammelt.insert(m.index);
        }
    }
    if (!neuGeladen && allesGemessen() && !_annotatedPages)
        _annotatedPages = _gesammelt;
    if (!nummern.isEmpty())
        emit seitenStatusGeaendert(nummern);
    emit geaendert();
}

QFuture<QImage> AnsichtDokument::seiteRendern(const SeitenRenderAnfrage& anfrage) {
    ansicht_engine::RenderAuftrag a;
    a.handle = _handle;
    a.index = anfrage.seite - 1;
    a.vollBreite = anfrage.breite;
    a.vollHoehe = anfrage.hoehe;
    a.ausschnitt = anfrage.ausschnitt;
    a.hintergrund = anfrage.hintergrund;
    a.backgroundOverride = _backgroundOverride;
    a.keepPageLoaded = _keepPageLoaded;
    a.mitAnmerkungen = anfrage.mitAnmerkungen;
    a.farbFilter = anfrage.farbFilter;
    a.vormultipliziert = true;
    EngineAuftrag auftrag(anfrage.prioritaet);
    auftrag.abbruch = anfrage.abbruch;
    return EngineArbeiter::instanz().mitDokument(
        _handle, [a](FPDF_DOCUMENT) { return ansicht_engine::rendern(a); }, std::move(auftrag));
}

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
        gelesen.laufend.remove(nummer);
        if (f.resultCount() == 0)
            return;
        if (gelesen.fertig.size() >= behalten)
            gelesen.fertig.erase(gelesen.fertig.begin());
        gelesen.fertig.insert(nummer, f.result());
    });
    return job;
}

QFuture<SeitenZeichen> AnsichtDokument::seitenText(int nummer, EnginePrioritaet prioritaet) {
    const int index = nummer - 1;
    return _lesen(_texte, nummer, [&] {
        return mitHandle([index](FPDF_DOCUMENT d) { return ansicht_engine::seitenText(d, index); },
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
        urspruenge.reserve(_seiten.size());
        for (const AnsichtSeite& s : _seiten)
            urspruenge << s.ursprung;
        return mitHandle(
            [index, urspruenge](FPDF_DOCUMENT d) {
                QList<PdfLink> links = ansicht_engine::seitenLinks(d, index);
                for (PdfLink& l : links) {
                    if (!l.ziel || l.ziel->seite < 1 || l.ziel->seite > urspruenge.size())
                        continue;
                    const PdfPunkt& u = urspruenge[l.ziel->seite - 1];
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
            const int anzahl = pdfium::_pdfiumLaden().FPDF_GetPageCount(d);
            for (int nummer : nummern) {
                if (nummer < 1 || nummer > anzahl)
                    continue;
                ansicht_engine::_gehalteneSeiteVerwerfen(handle, nummer - 1);
                masse << ansicht_engine::seiteMessen(d, nummer - 1);
            }
            return masse;
        },
        {EnginePrioritaet::Hoch, _abbruch});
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
