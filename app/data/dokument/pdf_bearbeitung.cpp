#include "data/dokument/pdf_bearbeitung.h"
#include "data/pdf/pdf_objekte_zeichen.h"

#include "plattform/zukunft.h"

#include "kern/fehler.h"
#include "plattform/engine_arbeiter.h"
#include "plattform/grosse_puffer.h"

#include <QPromise>
#include <QThread>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <atomic>
#include <utility>

namespace velmor {

// ---- SeitenEintrag -------------------------------------------------------------

SeitenEintragPtr SeitenEintrag::neu(SeitenEintragsFelder felder) {
    return std::make_shared<const SeitenEintrag>(Zugang(), std::move(felder));
}

SeitenEintrag::SeitenEintrag(Zugang, SeitenEintragsFelder felder) : SeitenEintragsFelder(std::move(felder)) {}

SeitenEintragPtr SeitenEintrag::_mit(const SeitenEintragsAenderung& a) const {
    SeitenEintragsFelder f = *this;
    if (a.seite)
        f.seite = a.seite;
    if (a.anmerkungen)
        f.anmerkungen = *a.anmerkungen;
    if (a.ocr)
        f.ocr = *a.ocr;
    if (a.felder)
        f.felder = *a.felder;
    if (a.texte)
        f.texte = *a.texte;
    if (a.zusaetze)
        f.zusaetze = *a.zusaetze;
    if (a.messbereiche)
        f.messbereiche = *a.messbereiche;
    if (a.seitenTexte)
        f.seitenTexte = *a.seitenTexte;
    return neu(std::move(f));
}

SeitenEintragPtr SeitenEintrag::mitFremden(QList<FremdeAnmerkungPtr> fremde) const {
    SeitenEintragsFelder f = *this;
    f.fremde = std::move(fremde);
    return neu(std::move(f));
}

SeitenEintragPtr SeitenEintrag::mitBeschriftung(std::optional<QString> beschriftung) const {
    SeitenEintragsFelder f = *this;
    f.beschriftung = std::move(beschriftung);
    return neu(std::move(f));
}

int SeitenEintrag::kommentare() const {
    const auto offen = std::count_if(fremde.begin(), fremde.end(), [](const auto& f) { return !f->entfernt; });
    return static_cast<int>(anmerkungen.size() + offen);
}

std::optional<double> SeitenEintrag::massstabBei(const PdfPunkt& punkt) const {
    const auto bereich = messbereich::messbereichBei(messbereiche, punkt);
    if (!bereich)
        return std::nullopt;
    return bereich->massstab;
}

// ---- PdfBearbeitung: construction and process-wide state -------------------------

PdfBearbeitung::PdfBearbeitung(QString name, const LadeErgebnis& ergebnis, std::optional<QString> pfad)
    : _name(std::move(name)),
      _pfad(std::move(pfad)),
      _metadaten(ergebnis.metadaten),
      _metaGespeichert(ergebnis.metadaten),
      _feldRechenfolge(ergebnis.skripte.rechenfolge),
      _skripte(ergebnis.skripte.js),
      _anhaenge(ergebnis.anhaenge),
      _rechte(ergebnis.rechte),
      _eintraege(std::make_shared<const QList<SeitenEintragPtr>>(ergebnis.eintraege)),
      _lesehilfe(ergebnis.lesehilfe),
      _formularGesperrt(ergebnis.formularGesperrt),
      _toeneUeberBudget(ergebnis.toeneUeberBudget) {
    _ebenenAufnehmen(ergebnis.ebenen);
    if (ergebnis.dokument)
        _quellen.append(ergebnis.dokument);
    _anhaengbar = ergebnis.anhaengbar && ergebnis.dokument && !ergebnis.kennwort;
    _bereinigteSeiten = ergebnis.bereinigteSeiten;
    _geoeffnet = _eintraege;
    _metaGeoeffnet = ergebnis.metadaten;
    if (ergebnis.kennwort)
        _schutz = KennwortSchutz{std::nullopt, *ergebnis.kennwort, ergebnis.rechte};
    _gespeichert = _eintraege;
    if (!ergebnis.rohdatenSpaeter) {
        _rohdatenGelesen = zukunft::fertig();
        return;
    }
    auto gelesen = std::make_shared<QPromise<void>>();
    gelesen->start();
    _rohdatenGelesen = gelesen->future();
    // The read never fails; a model gone meanwhile takes nothing.
    zukunft::wennFertig(this, *ergebnis.rohdatenSpaeter, [this, gelesen](QFuture<RohdatenAuszug> f) {
        try {
            if (f.resultCount() > 0)
                _rohdatenUebernehmen(f.result());
        } catch (...) {
        }
        gelesen->finish();
        // The reads of the open are over: what they freed goes back to the
        // system instead of staying with the allocator's arenas.
        QtConcurrent::run(&grosse_puffer::freienSpeicherZurueckgeben);
    });
}

void PdfBearbeitung::_ebenenAufnehmen(const QList<EbenenEintrag>& ebenen) {
    for (const EbenenEintrag& ebene : ebenen) {
        const auto gleich = std::find_if(_ebenen.begin(), _ebenen.end(),
                                         [&](const EbenenEintrag& e) { return e.name == ebene.name; });
        if (gleich != _ebenen.end())
            gleich->sichtbar = ebene.sichtbar;
        else
            _ebenen.append(ebene);
    }
}

void PdfBearbeitung::_rohdatenUebernehmen(const RohdatenAuszug& auszug) {
    const bool leer = auszug.ebenen.isEmpty() && auszug.lesehilfe == Lesehilfe{} && auszug.skripte.leer() &&
                      auszug.massstaebe.isEmpty();
    if (leer)
        return;
    _ebenenAufnehmen(auszug.ebenen);
    _lesehilfe = auszug.lesehilfe;
    _skripte = auszug.skripte.js;
    _feldRechenfolge = auszug.skripte.rechenfolge;
    if (!auszug.massstaebe.isEmpty() && !_quellen.isEmpty()) {
        // The scales of a page of the loaded file go before those set since,
        // in every list that shows the page; a list shared by several
        // places stays one list.
        const QuellDokumentPtr& datei = _quellen.first();
        QHash<const void*, Seitenliste> neu;
        const auto abbilden = [&](const Seitenliste& liste) -> Seitenliste {
            if (const auto it = neu.constFind(liste.get()); it != neu.constEnd())
                return *it;
            QList<SeitenEintragPtr> eintraege = *liste;
            for (SeitenEintragPtr& e : eintraege) {
                if (e->seite->dokument() != datei)
                    continue;
                const auto bereiche = auszug.massstaebe.constFind(e->seite->nummer() - 1);
                if (bereiche != auszug.massstaebe.constEnd())
                    e = e->_mit({.messbereiche = *bereiche + e->messbereiche});
            }
            Seitenliste ergebnis = std::make_shared<const QList<SeitenEintragPtr>>(std::move(eintraege));
            neu.insert(liste.get(), ergebnis);
            return ergebnis;
        };
        _eintraege = abbilden(_eintraege);
        _gespeichert = abbilden(_gespeichert);
        _geoeffnet = abbilden(_geoeffnet);
        for (Seitenliste& liste : _rueckgaengig)
            liste = abbilden(liste);
        for (Seitenliste& liste : _wiederholen)
            liste = abbilden(liste);
    }
    emit geaendert();
}

std::shared_ptr<PdfBearbeitung> PdfBearbeitung::_erstellen(QString name, const LadeErgebnis& ergebnis,
                                                           std::optional<QString> pfad) {
    // The last reference may go on any thread (a future's result store);
    // the QObject itself is always deleted on its own thread.
    return std::shared_ptr<PdfBearbeitung>(new PdfBearbeitung(std::move(name), ergebnis, std::move(pfad)),
                                           [](PdfBearbeitung* modell) {
                                               if (QThread::currentThread() == modell->thread())
                                                   delete modell;
                                               else
                                                   modell->deleteLater();
                                           });
}

PdfBearbeitung::~PdfBearbeitung() {
    // A model that was never disposed must not leave its documents open on
    // the engine thread for the rest of the process.
    if (!_quellen.isEmpty() && EngineArbeiter::instanz().laeuft())
        for (const QuellDokumentPtr& quelle : std::as_const(_quellen))
            EngineArbeiter::instanz().dokumentSchliessen(quelle->handle());
}

qint64 PdfBearbeitung::namensZaehler() {
    static std::atomic<qint64> zaehler{1};
    return zaehler++;
}

std::optional<QByteArray> PdfBearbeitung::_rohdaten(const QuellDokument& dokument) { return dokument.rohdaten(); }

std::shared_ptr<AnsichtDokument> PdfBearbeitung::ansichtsDokument(const QByteArray& gezeigt) const {
    return _quellen.isEmpty() ? nullptr : _quellen.first()->ansichtFuer(gezeigt);
}

void PdfBearbeitung::dateiSetzen(const QString& name, const std::optional<QString>& pfad) {
    _name = name;
    _pfad = pfad;
    emit geaendert();
}

// ---- Page list, undo and redo ---------------------------------------------------

QList<QuellSeitePtr> PdfBearbeitung::seiten() const {
    QList<QuellSeitePtr> seiten;
    seiten.reserve(_eintraege->size());
    for (const SeitenEintragPtr& eintrag : *_eintraege)
        seiten.append(eintrag->seite);
    return seiten;
}

void PdfBearbeitung::_setzen(const QList<SeitenEintragPtr>& eintraege) {
    _rueckgaengig.append(_eintraege);
    _wiederholen.clear();
    _eintraege = std::make_shared<const QList<SeitenEintragPtr>>(eintraege);
    emit geaendert();
}

void PdfBearbeitung::rueckgaengig() { _schrittNehmen(_rueckgaengig, _wiederholen); }

void PdfBearbeitung::wiederholen() { _schrittNehmen(_wiederholen, _rueckgaengig); }

void PdfBearbeitung::_schrittNehmen(QList<Seitenliste>& von, QList<Seitenliste>& nach) {
    // A waiting page operation puts its result into the list it finds at
    // its end; a step taken in between would be buried under it.
    if (von.isEmpty() || _seitenVorgang)
        return;
    nach.append(_eintraege);
    _eintraege = von.takeLast();
    emit geaendert();
}

const SeitenEintragPtr& PdfBearbeitung::_eintrag(int seite) const {
    if (seite < 0 || seite >= _eintraege->size())
        throw BereichsFehler(QStringLiteral("Seite {0} gibt es nicht"), {QString::number(static_cast<qint64>(seite) + 1)});
    return (*_eintraege)[seite];
}

QList<SeitenEintragPtr> PdfBearbeitung::_mitEintrag(int seite, SeitenEintragPtr eintrag) const {
    QList<SeitenEintragPtr> liste = *_eintraege;
    liste[seite] = std::move(eintrag);
    return liste;
}

void PdfBearbeitung::_quelleHinzufuegen(QuellDokumentPtr dokument) { _quellen.append(std::move(dokument)); }

// ---- Saved state ------------------------------------------------------------------

bool PdfBearbeitung::_gleich(const Metadaten& a, const Metadaten& b) {
    if (a.size() != b.size())
        return false;
    return std::all_of(a.begin(), a.end(), [&](const QPair<QString, QString>& eintrag) {
        return std::any_of(b.begin(), b.end(), [&](const QPair<QString, QString>& anderer) {
            return anderer.first == eintrag.first && anderer.second == eintrag.second;
        });
    });
}

bool PdfBearbeitung::ungespeichert() const {
    return _eintraege != _gespeichert || !_gleich(_metadaten, _metaGespeichert) ||
           _lesezeichenStand != _lesezeichenStandGespeichert || _anhaengeStand != _anhaengeStandGespeichert ||
           _schutzStand != _schutzStandGespeichert || _skripteStand != _skripteStandGespeichert ||
           _tabReihenfolgeStand != _tabReihenfolgeStandGespeichert ||
           _seitenuebergangStand != _seitenuebergangStandGespeichert ||
           _lesehilfeStand != _lesehilfeStandGespeichert || _ebenenStand != _ebenenStandGespeichert;
}

void PdfBearbeitung::alsGespeichertMerken() {
    _gespeichert = _eintraege;
    _metaGespeichert = _metadaten;
    _lesezeichenStandGespeichert = _lesezeichenStand;
    _anhaengeStandGespeichert = _anhaengeStand;
    _schutzStandGespeichert = _schutzStand;
    _skripteStandGespeichert = _skripteStand;
    _tabReihenfolgeStandGespeichert = _tabReihenfolgeStand;
    _seitenuebergangStandGespeichert = _seitenuebergangStand;
    _lesehilfeStandGespeichert = _lesehilfeStand;
    _ebenenStandGespeichert = _ebenenStand;
    emit geaendert();
}

void PdfBearbeitung::metadatenSetzen(Metadaten metadaten) {
    _metadaten = std::move(metadaten);
    emit geaendert();
}

void PdfBearbeitung::feldBeschreibungenErgaenzenSetzen(bool an) {
    _feldBeschreibungenErgaenzen = an;
    emit geaendert();
}

// ---- Disposal ------------------------------------------------------------------------

QFuture<void> PdfBearbeitung::dispose() {
    const QList<QuellDokumentPtr> quellen = std::exchange(_quellen, {});
    _urspruenge.clear();
    // The engine thread runs jobs of one priority in the order they came, so
    // the documents close one after the other and the last close ends last.
    QFuture<void> letzte = QtFuture::makeReadyFuture();
    for (const QuellDokumentPtr& quelle : quellen)
        letzte = EngineArbeiter::instanz().dokumentSchliessen(quelle->handle());
    return letzte;
}

// ---- Encryption test ---------------------------------------------------------------

namespace pdf_bearbeitung {

bool pdfVerschluesselt(const QByteArray& daten) {
    const QByteArrayView alles(daten);
    const qsizetype laenge = alles.size();
    const auto haelt = [&](qsizetype a, qsizetype e) {
        a = std::clamp<qsizetype>(a, 0, laenge);
        e = std::clamp<qsizetype>(e, a, laenge);
        return alles.sliced(a, e - a).indexOf(QByteArrayView("/Encrypt")) >= 0;
    };
    constexpr qsizetype mib = 1'048'576;
    if (laenge <= 2 * mib)
        return haelt(0, laenge);
    // Every trailer of an encrypted file names its encryption. The last
    // one stands before the "startxref" at the end; the one that
    // "startxref" points to is a cross-reference stream's dictionary, or a
    // table followed by its trailer (in a linearized file the first page's
    // section, whose trailer holds the encryption). Only those are read:
    // searching megabytes at both ends made them resident for nothing.
    constexpr qsizetype rand = 4096;
    if (haelt(laenge - rand, laenge))
        return true;
    const QByteArrayView schluss = alles.sliced(laenge - rand);
    if (const qsizetype sx = schluss.lastIndexOf(QByteArrayView("startxref")); sx >= 0) {
        using namespace pdf_objekte::zeichen;
        const qsizetype von = leerEnde(schluss, sx + 9, schluss.size());
        const std::optional<qint64> ort =
            ziffernWert(schluss.sliced(von, ziffernEnde(schluss, von, schluss.size()) - von));
        if (ort && *ort < laenge - rand) {
            const qsizetype versatz = qsizetype(*ort);
            // A table runs up to its trailer; a stream's dictionary comes
            // first. Either way the first MiB after the offset is the bound.
            const QByteArrayView abschnitt = alles.sliced(versatz, std::min(mib, laenge - versatz));
            if (abschnitt.sliced(leerEnde(abschnitt, 0, abschnitt.size())).startsWith("xref")) {
                const qsizetype t = abschnitt.indexOf(QByteArrayView("trailer"));
                if (t >= 0)
                    return haelt(versatz + t, versatz + t + rand);
            } else {
                return haelt(versatz, versatz + rand);
            }
        }
    }
    // Without a "startxref" that leads to a section (a damaged file): its
    // last and its first MiB.
    return haelt(laenge - mib, laenge) || haelt(0, mib);
}

}  // namespace pdf_bearbeitung
}  // namespace velmor
