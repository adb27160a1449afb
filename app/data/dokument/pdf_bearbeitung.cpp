#include "data/dokument/pdf_bearbeitung.h"

#include "data/pdf/pdf_objekte_zeichen.h"
#include "kern/fehler.h"
#include "plattform/engine_arbeiter.h"
#include "plattform/grosse_puffer.h"
#include "plattform/zukunft.h"
#include "plattform/zukunft_ablauf.h"
#include "plattform/zukunft_vorab.h"

#include <QPointer>
#include <QPromise>
#include <QThread>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <utility>

namespace velmor {

// ---- Construction ------------------------------------------------------------------

PdfBearbeitung::PdfBearbeitung(QString name, const LadeErgebnis& ergebnis, std::optional<QString> pfad)
    : _name(std::move(name)),
      _pfad(std::move(pfad)),
      _metaGespeichert(ergebnis.metadaten),
      _eintraege(std::make_shared<const QList<SeitenEintragPtr>>(ergebnis.eintraege)) {
    _daten.metadaten = ergebnis.metadaten;
    _daten.feldRechenfolge = ergebnis.skripte.rechenfolge;
    _daten.skripte = ergebnis.skripte.js;
    _daten.anhaenge = ergebnis.anhaenge;
    _daten.rechte = ergebnis.rechte;
    _daten.lesehilfe = ergebnis.lesehilfe;
    _ebenenAufnehmen(ergebnis.ebenen);
    if (ergebnis.dokument)
        _quellen.append(ergebnis.dokument);
    _geoeffnet.anhaengbar = ergebnis.anhaengbar && ergebnis.dokument && !ergebnis.kennwort;
    _geoeffnet.ohneQuerverweise = ergebnis.ohneQuerverweise;
    _geoeffnet.bereinigteSeiten = ergebnis.bereinigteSeiten;
    _geoeffnet.seiten = _eintraege;
    _geoeffnet.metadaten = ergebnis.metadaten;
    _geoeffnet.formularGesperrt = ergebnis.formularGesperrt;
    _geoeffnet.toeneUeberBudget = ergebnis.toeneUeberBudget;
    _geoeffnet.leereSeiten = ergebnis.leereSeiten;
    _geoeffnet.gekuerzteSeiten = ergebnis.gekuerzteSeiten;
    if (ergebnis.schutz)
        _daten.schutz = ergebnis.schutz;
    else if (ergebnis.kennwort)
        _daten.schutz = KennwortSchutz{std::nullopt, *ergebnis.kennwort, ergebnis.rechte};
    _gespeichert = _eintraege;
    _nachlese = ergebnis.nachlese;
    _anmerkungenGelesen = zukunft::fertig();
    if (_nachlese) {
        _nachleseEnde = std::make_shared<QPromise<void>>();
        _nachleseEnde->start();
        _anmerkungenGelesen = _nachleseEnde->future();
    }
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
                rohdatenUebernehmen(f.result());
        } catch (...) {
        }
        gelesen->finish();
        // The reads of the open are over: what they freed goes back to the
        // system instead of staying with the allocator's arenas.
        QtConcurrent::run(&grosse_puffer::freienSpeicherZurueckgeben);
    });
}

std::shared_ptr<PdfBearbeitung> PdfBearbeitung::erstellen(QString name, const LadeErgebnis& ergebnis,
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

void PdfBearbeitung::_ebenenAufnehmen(const QList<EbenenEintrag>& ebenen) {
    QList<EbenenEintrag>& eigene = _daten.ebenen;
    for (const EbenenEintrag& ebene : ebenen) {
        const auto gleich =
            std::find_if(eigene.begin(), eigene.end(), [&](const EbenenEintrag& e) { return e.name == ebene.name; });
        if (gleich != eigene.end())
            gleich->sichtbar = ebene.sichtbar;
        else
            eigene.append(ebene);
    }
}

void PdfBearbeitung::rohdatenUebernehmen(const RohdatenAuszug& auszug) {
    const bool leer = auszug.ebenen.isEmpty() && auszug.lesehilfe == Lesehilfe{} && auszug.skripte.leer() &&
                      auszug.massstaebe.isEmpty();
    if (leer)
        return;
    _ebenenAufnehmen(auszug.ebenen);
    _daten.lesehilfe = auszug.lesehilfe;
    _daten.skripte = auszug.skripte.js;
    _daten.feldRechenfolge = auszug.skripte.rechenfolge;
    if (!auszug.massstaebe.isEmpty() && !_quellen.isEmpty()) {
        // The scales of a page of the loaded file go before those set since,
        // in every list that shows the page.
        // An entry shared by several lists stays one entry; a page list
        // taken before gets the same entries (vervollstaendigt).
        const QuellDokumentPtr datei = _quellen.first();
        ohneSchrittEintragen(
            [&](const SeitenEintragPtr& e) {
                if (e->seite->dokument() != datei)
                    return e;
                if (const auto it = _rohErgaenzt.constFind(e.get()); it != _rohErgaenzt.constEnd())
                    return it->second;
                const auto bereiche = auszug.massstaebe.constFind(e->seite->nummer() - 1);
                if (bereiche == auszug.massstaebe.constEnd())
                    return e;
                SeitenEintragPtr neu = e->mit({.messbereiche = *bereiche + e->messbereiche});
                _rohErgaenzt.insert(e.get(), {e, neu});
                return neu;
            },
            true);
        return;
    }
    emit geaendert();
}

QFuture<void> PdfBearbeitung::anmerkungenLesen() {
    if (!_nachlese)
        return _anmerkungenGelesen;
    // The read calls back on this thread; a model gone meanwhile takes
    // nothing.
    const QPointer<PdfBearbeitung> selbst(this);
    _nachlese->starten(
        [selbst](NachgeleseneAnmerkungen teil) {
            if (selbst)
                selbst->_nachgelesenAufnehmen(teil);
        },
        [selbst, ende = _nachleseEnde](std::optional<QList<AnhangPtr>> anhaenge, qsizetype frueher) {
            if (selbst) {
                if (anhaenge)
                    selbst->_nachgeleseneAnhaenge(*anhaenge, frueher);
                selbst->_nachlese.reset();
            }
            ende->finish();
        });
    return _anmerkungenGelesen;
}

QFuture<void> PdfBearbeitung::eingelesen() {
    const QFuture<void> anmerkungen = anmerkungenLesen();
    if (_rohdatenGelesen.isFinished())
        return anmerkungen;
    if (anmerkungen.isFinished())
        return _rohdatenGelesen;
    return zukunft::danach(_rohdatenGelesen, [anmerkungen] { return anmerkungen; }).unwrap();
}

void PdfBearbeitung::anmerkungenVorziehen(int seite) {
    if (_nachlese)
        _nachlese->vorziehen(seite);
}

SeitenEintragPtr PdfBearbeitung::_vervollstaendigt(const SeitenEintragPtr& e) const {
    if (!e->anmerkungenAusstehend || _quellen.isEmpty() || e->seite->dokument() != _quellen.first())
        return e;
    const auto gelesen = _nachgelesen.constFind(e->seite->nummer() - 1);
    if (gelesen == _nachgelesen.constEnd())
        return e;
    // The file's annotations go before what was added to the page since.
    SeitenEintragsFelder f = *e;
    f.anmerkungen = gelesen->anmerkungen + e->anmerkungen;
    f.fremde = gelesen->fremde + e->fremde;
    f.felder = gelesen->felder + e->felder;
    f.anmerkungenAusstehend = false;
    return SeitenEintrag::neu(std::move(f));
}

QList<SeitenEintragPtr> PdfBearbeitung::vervollstaendigt(QList<SeitenEintragPtr> eintraege) const {
    if (_nachgelesen.isEmpty() && _rohErgaenzt.isEmpty())
        return eintraege;
    for (SeitenEintragPtr& e : eintraege) {
        if (const auto it = _rohErgaenzt.constFind(e.get()); it != _rohErgaenzt.constEnd())
            e = it->second;
        e = _vervollstaendigt(e);
    }
    return eintraege;
}

void PdfBearbeitung::_nachgelesenAufnehmen(const NachgeleseneAnmerkungen& teil) {
    const EingeleseneAnmerkungen& g = teil.gelesen;
    for (int seite : teil.seiten)
        _nachgelesen.insert(seite, {g.anmerkungen.value(seite), g.fremde.value(seite), g.felder.value(seite)});
    _geoeffnet.bereinigteSeiten += g.bereinigt;
    _geoeffnet.toeneUeberBudget += teil.toeneUeberBudget;
    // An entry shared by several lists stays one entry.
    QHash<const SeitenEintrag*, SeitenEintragPtr> neu;
    ohneSchrittEintragen(
        [&](const SeitenEintragPtr& e) {
            if (!e->anmerkungenAusstehend)
                return e;
            const auto it = neu.constFind(e.get());
            if (it != neu.constEnd())
                return *it;
            SeitenEintragPtr ergebnis = _vervollstaendigt(e);
            neu.insert(e.get(), ergebnis);
            return ergebnis;
        },
        true);
}

void PdfBearbeitung::_nachgeleseneAnhaenge(const QList<AnhangPtr>& alle, qsizetype frueher) {
    if (alle.size() <= frueher)
        return;
    const QList<AnhangPtr> spaeter = alle.mid(frueher);
    // After the last of those read at open that is still there, ahead of
    // what the user attached since.
    const QList<AnhangPtr> vorher = alle.mid(0, frueher);
    const auto schluessel = [](const AnhangPtr& a) { return std::pair(a->name, a->seite.value_or(-1)); };
    QSet<std::pair<QString, int>> frueherGelesen;
    for (const AnhangPtr& a : vorher)
        frueherGelesen.insert(schluessel(a));
    datenNachtragen([&](DokumentDaten& d) {
        qsizetype stelle = 0;
        for (qsizetype i = 0; i < d.anhaenge.size(); ++i)
            if (frueherGelesen.contains(schluessel(d.anhaenge[i])))
                stelle = i + 1;
        QList<AnhangPtr> liste = d.anhaenge;
        for (qsizetype k = 0; k < spaeter.size(); ++k)
            liste.insert(stelle + k, spaeter[k]);
        d.anhaenge = liste;
    });
    emit geaendert();
}

void PdfBearbeitung::dateiSetzen(const QString& name, const std::optional<QString>& pfad) {
    _name = name;
    _pfad = pfad;
    emit geaendert();
}

std::shared_ptr<AnsichtDokument> PdfBearbeitung::ansichtsDokument(const QByteArray& gezeigt) const {
    return _quellen.isEmpty() ? nullptr : _quellen.first()->ansichtFuer(gezeigt);
}

// ---- Page list, undo and redo ---------------------------------------------------

const SeitenEintragPtr& PdfBearbeitung::eintrag(int seite) const {
    if (seite < 0 || seite >= _eintraege->size())
        throw BereichsFehler(QStringLiteral("Seite {0} gibt es nicht"), {QString::number(static_cast<qint64>(seite) + 1)});
    return (*_eintraege)[seite];
}

void PdfBearbeitung::_erlaubtPruefen(const QList<SeitenEintragPtr>& neu) const {
    const PdfRechte& r = _daten.rechte;
    if (r.aendern && r.kommentieren)
        return;
    const QList<SeitenEintragPtr>& alt = *_eintraege;
    bool aendern = alt.size() != neu.size();
    bool kommentieren = false;
    for (qsizetype i = 0; !aendern && i < neu.size(); ++i) {
        const SeitenEintrag& a = *alt[i];
        const SeitenEintrag& b = *neu[i];
        if (&a == &b)
            continue;
        aendern = a.seite != b.seite || a.beschriftung != b.beschriftung || a.texte != b.texte ||
                  a.zusaetze != b.zusaetze || a.seitenTexte != b.seitenTexte;
        kommentieren = kommentieren || a.anmerkungen != b.anmerkungen || a.fremde != b.fremde || a.felder != b.felder;
    }
    if (aendern && !r.aendern)
        throw RechteFehler(QStringLiteral("Die Berechtigungen dieses PDFs erlauben keine Änderungen"));
    if (kommentieren && !r.kommentieren)
        throw RechteFehler(QStringLiteral("Die Berechtigungen dieses PDFs erlauben keine Kommentare"));
}

void PdfBearbeitung::seitenSetzen(const QList<SeitenEintragPtr>& eintraege) {
    // The permissions the file grants hold for every way to change it.
    _erlaubtPruefen(eintraege);
    _rueckgaengig.append(_eintraege);
    _wiederholen.clear();
    // A list built from one taken before a part of the late annotation read
    // came in gets that part too.
    _eintraege = std::make_shared<const QList<SeitenEintragPtr>>(vervollstaendigt(eintraege));
    emit geaendert();
}

void PdfBearbeitung::ohneSchrittEintragen(const std::function<SeitenEintragPtr(const SeitenEintragPtr&)>& abbilden,
                                          bool gelesen) {
    QHash<const void*, Seitenliste> neu;
    const auto liste = [&](const Seitenliste& alt) -> Seitenliste {
        if (!alt)
            return alt;
        if (const auto it = neu.constFind(alt.get()); it != neu.constEnd())
            return *it;
        QList<SeitenEintragPtr> eintraege = *alt;
        for (SeitenEintragPtr& e : eintraege)
            e = abbilden(e);
        Seitenliste ergebnis = std::make_shared<const QList<SeitenEintragPtr>>(std::move(eintraege));
        neu.insert(alt.get(), ergebnis);
        return ergebnis;
    };
    _eintraege = liste(_eintraege);
    for (Seitenliste& l : _rueckgaengig)
        l = liste(l);
    for (Seitenliste& l : _wiederholen)
        l = liste(l);
    if (gelesen) {
        _gespeichert = liste(_gespeichert);
        _geoeffnet.seiten = liste(_geoeffnet.seiten);
    }
    emit geaendert();
}

void PdfBearbeitung::verlaufSetzen(SeitenVerlauf verlauf) {
    if (verlauf.aktuell)
        _erlaubtPruefen(*verlauf.aktuell);
    const auto vervollstaendigen = [this](Seitenliste& liste) {
        if (!liste || (_nachgelesen.isEmpty() && _rohErgaenzt.isEmpty()))
            return;
        QList<SeitenEintragPtr> neu = vervollstaendigt(*liste);
        if (neu != *liste)
            liste = std::make_shared<const QList<SeitenEintragPtr>>(std::move(neu));
    };
    vervollstaendigen(verlauf.aktuell);
    for (Seitenliste& l : verlauf.rueckgaengig)
        vervollstaendigen(l);
    for (Seitenliste& l : verlauf.wiederholen)
        vervollstaendigen(l);
    _eintraege = std::move(verlauf.aktuell);
    _rueckgaengig = std::move(verlauf.rueckgaengig);
    _wiederholen = std::move(verlauf.wiederholen);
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

void PdfBearbeitung::vorgangPruefen() const {
    // An asynchronous operation copies the page list only after its load;
    // a change in between would be lost or land on the wrong pages.
    if (_seitenVorgang)
        throw ZustandsFehler(QStringLiteral("Eine andere Seitenoperation läuft noch"));
}

std::shared_ptr<void> PdfBearbeitung::vorgangBeginnen() {
    vorgangPruefen();
    _seitenVorgang = true;
    const QPointer<PdfBearbeitung> selbst(this);
    return std::shared_ptr<void>(nullptr, [selbst](void*) {
        if (selbst)
            selbst->_seitenVorgang = false;
    });
}

// ---- Document-level data and saved state --------------------------------------------

void PdfBearbeitung::datenAendern(std::optional<AenderungsArt> art,
                                  const std::function<void(DokumentDaten&)>& aendern) {
    // What the program learns (recognised text) and the protection (its
    // command asks for all permissions itself) change nothing the file's
    // permissions guard; attachments count as comments.
    if (art != AenderungsArt::ocr && art != AenderungsArt::schutz) {
        if (art == AenderungsArt::anhaenge ? !_daten.rechte.kommentieren : !_daten.rechte.aendern)
            throw RechteFehler(art == AenderungsArt::anhaenge
                                     ? QStringLiteral("Die Berechtigungen dieses PDFs erlauben keine Kommentare")
                                     : QStringLiteral("Die Berechtigungen dieses PDFs erlauben keine Änderungen"));
    }
    aendern(_daten);
    if (art)
        ++_stand[int(*art)];
    emit geaendert();
}

void PdfBearbeitung::datenNachtragen(const std::function<void(DokumentDaten&)>& aendern) { aendern(_daten); }

bool PdfBearbeitung::ungespeichert() const {
    if (_eintraege != _gespeichert || !pdf_bearbeitung::gleicheMetadaten(_daten.metadaten, _metaGespeichert))
        return true;
    for (int art = 0; art < aenderungsArten; ++art)
        if (art != int(AenderungsArt::ocr) && _stand[art] != _gespeichertStand[art])
            return true;
    return false;
}

void PdfBearbeitung::alsGespeichertMerken() {
    _gespeichert = _eintraege;
    _metaGespeichert = _daten.metadaten;
    _gespeichertStand = _stand;
    emit geaendert();
}

void PdfBearbeitung::alsGespeichertMerken(const Speicherstand& stand) {
    _gespeichert = stand.liste;
    _metaGespeichert = stand.metadaten;
    _gespeichertStand = stand.staende;
    emit geaendert();
}

// ---- Engine documents ---------------------------------------------------------------

void PdfBearbeitung::quelleHinzufuegen(QuellDokumentPtr dokument) { _quellen.append(std::move(dokument)); }

QuellUrsprung PdfBearbeitung::ursprung(const QuellSeite& seite) const {
    const auto it = _urspruenge.constFind({seite.dokument().get(), seite.nummer()});
    return it != _urspruenge.constEnd() ? *it : QuellUrsprung{seite.dokument(), seite.nummer()};
}

void PdfBearbeitung::ursprungMerken(const QuellSeite& seite, QuellUrsprung ursprung) {
    _urspruenge.insert({seite.dokument().get(), seite.nummer()}, std::move(ursprung));
}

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

// ---- Free functions ------------------------------------------------------------------

namespace pdf_bearbeitung {

namespace {

zukunft::Ablauf<void> abwarten(PdfBearbeitung& m) {
    const QPointer<PdfBearbeitung> selbst(&m);
    QFuture<void> gelesenF = m.eingelesen();
    co_await zukunft::warten(gelesenF);
    if (!selbst)
        throw ZustandsFehler(QStringLiteral("Dokument ist geschlossen"));
}

}  // namespace

QFuture<void> eingelesenAbwarten(PdfBearbeitung& m) { return abwarten(m); }

bool gleicheMetadaten(const Metadaten& a, const Metadaten& b) {
    if (a.size() != b.size())
        return false;
    return std::all_of(a.begin(), a.end(), [&](const QPair<QString, QString>& eintrag) {
        return std::any_of(b.begin(), b.end(), [&](const QPair<QString, QString>& anderer) {
            return anderer.first == eintrag.first && anderer.second == eintrag.second;
        });
    });
}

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
