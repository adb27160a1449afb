// Opening a document: the bytes of a PDF file become the load result of
// the model (one page entry per page, with everything the model keeps per
// page and per document), read through the engine thread and the own
// object reader.
#include "kern/fehler.h"
#include "data/dokument/ladefehler.h"
#include "data/dokument/pdf_bearbeitung.h"
#include "data/engine/anmerkungen_lesen.h"
#include "data/konformitaet/verschluesseln.h"
#include "data/pdf/pdf_nachtrag.h"
#include "data/pdf/pdf_nachtrag_bearbeiten.h"
#include "plattform/zukunft.h"
#include "plattform/zukunft_vorab.h"
#include "data/dokument/rohdaten_lesen.h"
#include "data/dokument/rohdaten_scan.h"
#include "data/ton/ton.h"
#include "data/pdf/pdf_aufbau.h"
#include "data/struktur/seitenbeschriftung.h"
#include "plattform/ansicht_dokument.h"
#include "plattform/ansicht_engine.h"
#include "plattform/engine_arbeiter.h"
#include "plattform/grosse_puffer.h"

#include <QCoreApplication>
#include <QFutureWatcher>
#include <QPromise>
#include <QtConcurrent/QtConcurrentRun>
#include <QSizeF>
#include <QThreadPool>
#include <atomic>
#include <algorithm>
#include <cmath>
#include <limits>
#include <exception>
#include <map>
#include <utility>

namespace velmor {

namespace {

// Calls `f(future)` on the user-interface thread once the future has
// finished, failed or been cancelled.
template <typename T, typename F>
void wennFertig(QFuture<T> future, F f) {
    zukunft::wennFertig(nullptr, std::move(future), std::move(f));
}

// The result of a finished future; its failure is thrown here, and a
// cancelled future without result counts as a failure.
template <typename T>
T nehmen(const QFuture<T>& future) {
    QFuture<T> f = future;
    f.waitForFinished();
    if (f.resultCount() == 0)
        throw ZustandsFehler(QStringLiteral("Vorgang abgebrochen"));
    return f.result();
}

// What jobs on the engine thread learn of the freshly opened document
// without loading any page.
struct Grundmass {
    // Whether the engine's size query was asked: only when the own reader's
    // page tree could be read otherwise by the engine.
    bool gemessen = false;
    // The page sizes of the engine's size query (none: the engine gives no
    // size, the page does not load either).
    QList<std::optional<QSizeF>> groessen;
    // The permission bits (the viewer's form), and the same as the model
    // keeps them: none without a security handler.
    quint32 rechte = 0xFFFFFFFF;
    std::optional<qint64> rechteBits;
    // The catalog has a form.
    bool formular = false;
    // The document written without its security, when it was asked for.
    std::optional<QByteArray> ohneSchutz;
    // The copy the sizes were measured in, still open (0: none): closed once
    // the model is built, so that neither its closing nor the hand-back of
    // its memory holds up the model.
    qint64 kopie = 0;
};

// The measuring copies not closed yet, by number; touched only on the
// engine thread. Never destroyed: a copy left at the end of the process
// must not be closed after the engine has gone.
std::map<qint64, EngineDokument>& messKopien() {
    static auto* kopien = new std::map<qint64, EngineDokument>;
    return *kopien;
}

// The engine's size of every page, into `g`.
void groessenMessen(Grundmass& g, FPDF_DOCUMENT dokument, const QByteArray& daten, const QByteArray& kennwort,
                    int seitenzahl) {
    const PdfiumBindungen& pd = pdfium::_pdfiumLaden();
    g.gemessen = true;
    g.groessen.clear();
    g.groessen.reserve(seitenzahl);
    {
        // The sizes come from a second engine document over the same bytes,
        // closed again soon: the engine keeps every page dictionary its size
        // query parses for as long as the document stays open (some
        // megabytes for a long document), and the document shown needs only
        // the pages the user turns to.
        EngineDokument kopie = EngineDokument::ausBytes(daten, kennwort);
        const bool gleich = kopie && pd.FPDF_GetPageCount(kopie.get()) == seitenzahl;
        FPDF_DOCUMENT messen = gleich ? kopie.get() : dokument;
        for (int i = 0; i < seitenzahl; ++i) {
            FS_SIZEF groesse{};
            g.groessen << (pd.FPDF_GetPageSizeByIndexF(messen, i, &groesse)
                               ? std::optional<QSizeF>(QSizeF(groesse.width, groesse.height))
                               : std::nullopt);
        }
        if (kopie) {
            static qint64 zaehler = 0;
            g.kopie = ++zaehler;
            messKopien().emplace(g.kopie, std::move(kopie));
        }
    }
}

// What the document says of itself: permissions, form, and the copy
// without security when it is asked for.
Grundmass grundLesen(FPDF_DOCUMENT dokument, bool ohneSchutzKopie) {
    const PdfiumBindungen& pd = pdfium::_pdfiumLaden();
    Grundmass g;
    g.rechte = static_cast<quint32>(pd.FPDF_GetDocPermissions(dokument));
    if (pd.FPDF_GetSecurityHandlerRevision(dokument) != -1)
        g.rechteBits = static_cast<qint64>(g.rechte);
    g.formular = pd.FPDF_GetFormType(dokument) != FORMTYPE_NONE;
    if (ohneSchutzKopie) {
        // Before the annotation reader removes the own annotations from the
        // engine document, so that the copy still holds their recordings.
        try {
            // The engine writes the catalog's XMP of a decrypted file
            // without its filter, still packed: mended here, or every save
            // that carries the catalog over would write it unreadable.
            g.ohneSchutz = pdf_nachtrag::metadatenEntpackt(ansicht_engine::ohneSchutzSpeichern(dokument));
        } catch (const Fehler&) {
            // Without a copy the file is read like the engine gives it; the
            // own reader's data then stays empty.
        }
    }
    return g;
}

// Whether the own reader's page tree gives what the engine would measure,
// page for page: then the engine is not asked.
// The label of each page from the entries of a page labels tree: the entry
// with the greatest start at or before the page gives prefix, style and
// number; a page before every entry has no label, and an entry with neither
// prefix nor style gives the empty label.
QList<std::optional<QString>> beschriftungenAus(const QList<BeschriftungsEintrag>& eintraege, int seitenzahl) {
    static const QHash<QByteArray, NummernStil> stile{{"/D", NummernStil::dezimal},
                                                      {"/R", NummernStil::roemischGross},
                                                      {"/r", NummernStil::roemischKlein},
                                                      {"/A", NummernStil::buchstabeGross},
                                                      {"/a", NummernStil::buchstabeKlein}};
    QList<std::optional<QString>> aus;
    aus.reserve(seitenzahl);
    qsizetype k = -1;
    for (int i = 0; i < seitenzahl; ++i) {
        while (k + 1 < eintraege.size() && eintraege[k + 1].start <= i)
            ++k;
        if (k < 0) {
            aus << std::nullopt;
            continue;
        }
        const BeschriftungsEintrag& e = eintraege[k];
        const NummernStil stil = stile.value(e.stil, NummernStil::keiner);
        qint64 nummer = qint64(e.erste) + (i - e.start);
        // Letters and Roman numerals grow with the number: a crafted start
        // must not make a label of millions of characters.
        if (stil != NummernStil::dezimal && nummer > 10'000)
            nummer = (nummer - 1) % 10'000 + 1;
        aus << e.praefix + seitenbeschriftung::nummerText(stil, int(std::min<qint64>(nummer, std::numeric_limits<int>::max())));
    }
    return aus;
}

bool wieDieEngine(const DateiAufbau& aufbau, int seitenzahl) {
    return aufbau.eindeutig && aufbau.seiten.size() == seitenzahl;
}

// The measure of every page: what the own reader found in the page tree,
// where the engine's size of the page confirms it when it was asked, else
// none (the page is then measured by loading it). Nothing is taken when the
// reader's pages are not the engine's pages.
QList<std::optional<ansicht_engine::SeitenMass>> ausAufbau(const Grundmass& grund, const DateiAufbau& aufbau,
                                                           int anzahl) {
    QList<std::optional<ansicht_engine::SeitenMass>> masse(anzahl);
    if (!aufbau.seitenGelesen || aufbau.seiten.size() != anzahl ||
        (grund.gemessen ? grund.groessen.size() != anzahl : !wieDieEngine(aufbau, anzahl)))
        return masse;
    for (qsizetype i = 0; i < anzahl; ++i) {
        const SeitenAufbau& a = aufbau.seiten[i];
        if (!a.gelesen)
            continue;
        QSizeF groesse(a.breite, a.hoehe);
        if (grund.gemessen) {
            const std::optional<QSizeF>& g = grund.groessen[i];
            if (!g || std::abs(g->width() - a.breite) > 0.01 || std::abs(g->height() - a.hoehe) > 0.01)
                continue;
            groesse = *g;
        }
        ansicht_engine::SeitenMass m;
        m.index = int(i);
        m.breite = groesse.width();
        m.hoehe = groesse.height();
        m.drehung = a.drehung;
        m.ursprung = a.ursprung;
        m.annots = a.anmerkungen;
        m.geladen = true;
        masse[i] = m;
    }
    return masse;
}

// The engine reads /MaxLen only where the widget sets it: a text field
// without one takes the limit its field inherits in the field tree.
QList<FormFeldZeiger> mitGeerbterMaxLaenge(QList<FormFeldZeiger> felder, const QHash<QString, int>& maxLaengen) {
    if (maxLaengen.isEmpty())
        return felder;
    for (FormFeldZeiger& feld : felder) {
        if (!feld || feld->maxLaenge > 0 || (feld->typ != FeldTyp::text && feld->typ != FeldTyp::datum))
            continue;
        if (const int grenze = maxLaengen.value(feld->name); grenze > 0)
            feld = feld->kopie({.maxLaenge = grenze});
    }
    return felder;
}

// Annotations on the pages after the first from which on their read waits
// until the first view is up: below it the read takes less than building
// the window.
constexpr qint64 nachleseAb = 1000;
// About how many annotations one job of the late read takes on: the pages
// the viewer renders meanwhile wait for at most one such job.
constexpr qint64 nachleseStueck = 600;

class Nachlese final : public AnmerkungsNachlese, public std::enable_shared_from_this<Nachlese> {
public:
    qint64 handle = 0;
    int seitenzahl = 0;
    QList<int> alle;
    // Relevant annotations by page, as the page measure counted them.
    QHash<int, int> zahlen;
    GeteilterScanPtr scan;
    std::optional<QByteArray> rohBytes;
    // The bytes the engine opened, with the password that opened them: the
    // pages are read in a copy over them (anmerkungen_schreiben::LeseKopie).
    anmerkungen_schreiben::LeseKopie kopie;
    QHash<QString, int> maxLaengen;
    std::weak_ptr<AnsichtDokument> ansicht;
    // The pages with file-attachment annotations the load read, and how
    // many attachments it found.
    QSet<int> anhangSeiten;
    qsizetype anhaengeFrueher = 0;

    const QList<int>& seiten() const override { return alle; }

    void vorziehen(int seite) override { _vorne = seite; }

    void starten(Teil teil, Ende ende) override {
        if (_gestartet)
            return;
        _gestartet = true;
        _teil = std::move(teil);
        _ende = std::move(ende);
        _offen = QSet<int>(alle.cbegin(), alle.cend());
        weiter();
    }

private:
    // The next pages: from the page in view on when it is still to read,
    // else from the first page still to read, until about one job's worth.
    QList<int> naechste() {
        auto start = std::lower_bound(alle.cbegin(), alle.cend(), _vorne.value_or(-1));
        if (start == alle.cend() || !_offen.contains(*start))
            start = std::find_if(alle.cbegin(), alle.cend(), [&](int s) { return _offen.contains(s); });
        QList<int> stueck;
        qint64 summe = 0;
        for (auto it = start; it != alle.cend() && summe < nachleseStueck; ++it) {
            if (!_offen.contains(*it))
                continue;
            stueck << *it;
            summe += std::max(1, zahlen.value(*it));
        }
        return stueck;
    }

    void weiter() {
        if (_offen.isEmpty()) {
            enden();
            return;
        }
        const QList<int> stueck = naechste();
        for (int s : stueck)
            _offen.remove(s);
        auto selbst = shared_from_this();
        const std::weak_ptr<AnsichtDokument> gezeigt = ansicht;
        QFuture<EingeleseneAnmerkungen> gelesen = anmerkungen_schreiben::anmerkungenEinlesen(
            LeseQuelle{handle, seitenzahl, QSet<int>(stueck.cbegin(), stueck.cend())},
            [gezeigt](const QList<int>& nummern) {
                if (const auto a = gezeigt.lock())
                    a->seitenNeuLaden(nummern);
            },
            scan, EnginePrioritaet::Niedrig, kopie);
        wennFertig(gelesen, [selbst, stueck](QFuture<EingeleseneAnmerkungen> f) {
            EingeleseneAnmerkungen e;
            try {
                e = nehmen(f);
            } catch (...) {
                // The document was closed: nothing more to read.
                selbst->_offen.clear();
                selbst->enden();
                return;
            }
            selbst->anhangSeiten += e.anhangSeiten;
            QFuture<EingeleseneToene> toene =
                selbst->rohBytes ? dokument_laden::toeneEinlesen(e.anmerkungen, *selbst->rohBytes)
                                 : QtFuture::makeReadyFuture(EingeleseneToene{e.anmerkungen});
            wennFertig(toene, [selbst, stueck, e = std::move(e)](QFuture<EingeleseneToene> t) mutable {
                NachgeleseneAnmerkungen teil{stueck, std::move(e)};
                try {
                    EingeleseneToene mitToenen = nehmen(t);
                    teil.gelesen.anmerkungen = std::move(mitToenen.anmerkungen);
                    teil.toeneUeberBudget = mitToenen.ueberBudget;
                } catch (...) {
                    // The recordings stay unread; the annotations come.
                }
                for (auto it = teil.gelesen.felder.begin(); it != teil.gelesen.felder.end(); ++it)
                    it.value() = mitGeerbterMaxLaenge(it.value(), selbst->maxLaengen);
                selbst->_teil(std::move(teil));
                selbst->weiter();
            });
        });
    }

    void enden() {
        auto selbst = shared_from_this();
        anmerkungen_schreiben::leseKopieSchliessen(kopie.schluessel);
        kopie.daten.clear();
        const auto schluss = [selbst](std::optional<QList<AnhangPtr>> anhaenge) {
            selbst->scan.reset();
            const Ende ende = std::exchange(selbst->_ende, {});
            selbst->_teil = {};
            if (ende)
                ende(std::move(anhaenge), selbst->anhaengeFrueher);
        };
        // The files of file-attachment annotations on the late pages: the
        // whole list is read again, as the load reads it, so that the limits
        // on the files' sizes count in the same order.
        bool spaeteAnhaenge = false;
        for (int s : anhangSeiten)
            spaeteAnhaenge = spaeteAnhaenge || std::binary_search(alle.cbegin(), alle.cend(), s);
        if (!spaeteAnhaenge || !EngineArbeiter::instanz().istOffen(handle)) {
            schluss(std::nullopt);
            return;
        }
        wennFertig(anmerkungen_schreiben::anhaengeLesen(LeseQuelle{handle, seitenzahl}, anhangSeiten, scan),
                   [schluss](QFuture<QList<AnhangPtr>> a) {
                       std::optional<QList<AnhangPtr>> anhaenge;
                       try {
                           anhaenge = nehmen(a);
                       } catch (...) {
                       }
                       schluss(std::move(anhaenge));
                   });
    }

    bool _gestartet = false;
    QSet<int> _offen;
    std::optional<int> _vorne;
    Teil _teil;
    Ende _ende;
};

// One run of the load step. Lives until its promise is finished; every
// continuation holds it.
struct Ladung : std::enable_shared_from_this<Ladung> {
    QByteArray daten;
    QString name;
    PasswortAbfrage passwort;
    QPromise<LadeErgebnis> promise;

    bool gefragt = false;
    std::optional<QString> kennwort;
    // A password was asked for, or the bytes hold /Encrypt.
    bool geschuetzt = false;
    qint64 handle = 0;
    int seitenzahl = 0;
    QString engineName;

    // What the own reader finds in the file, read beside the engine's open.
    QFuture<DateiAufbau> aufbau;
    bool aufbauAusKopie = false;
    Grundmass grund;
    QList<std::optional<ansicht_engine::SeitenMass>> masse;
    bool formularGesperrt = false;
    qsizetype toeneUeberBudget = 0;
    // Pages the engine may read shorter than the file holds them, found by
    // the own reader beside the engine's reads; and of those the ones the
    // engine loads empty although their content draws.
    QList<int> verdaechtig;
    // Of those, the pages whose content the engine ends early for certain.
    QSet<int> gekuerzt;
    QList<int> leereSeiten;
    QList<int> gekuerzteSeiten;
    // The own reader read the file through its cross-reference data, which
    // held, and found the engine's pages; or the file has no such data at
    // all, and the engine, which reads it by scanning, names every object in
    // an update it appends (the save then checks the whole file in the
    // engine): an update can be appended to it.
    bool eindeutig = false;
    bool ohneQuerverweise = false;
    // The engine reads the file with the own reader's corrected cross-
    // reference section appended (DateiAufbau::berichtigung).
    bool berichtigt = false;
    // The bytes as opened, when the engine reads them corrected.
    std::optional<QByteArray> datei;
    // The raw read started with the load (the bytes hold no /Encrypt).
    bool rohFrueh = false;
    // Whether the bytes carry an /Encrypt, looked for once per load.
    bool verschluesselt = false;
    // The result goes out without waiting for the raw read, which follows.
    bool rohSpaeter = false;
    // Pages whose annotations are read after the result went out, and that
    // read.
    QList<int> spaeter;
    std::shared_ptr<Nachlese> nachlese;

    QuellDokumentPtr dokument;
    std::shared_ptr<AnsichtDokument> ansicht;
    QList<QuellSeitePtr> seiten;
    std::optional<qint64> rechteBits;
    // The bytes the own reader reads: the file, or the copy without its
    // security; none when neither can be read.
    std::optional<QByteArray> rohBytes;
    // The one scan of the own reader over the bytes it reads, which the
    // raw read, the annotation colours and the attachments share.
    GeteilterScanPtr scan;
    QFuture<RohdatenAuszug> roh;
    // The file's protection, read off the window's thread (the password
    // hashes take a while).
    QFuture<std::optional<KennwortSchutz>> schutz = QtFuture::makeReadyFuture(std::optional<KennwortSchutz>());
    EingeleseneAnmerkungen eingelesen;
    QList<std::optional<QString>> beschriftungen;
    QList<AnhangPtr> anhaenge;
    Metadaten metadaten;
    // The length limits of the text fields as the own reader found them
    // in the field tree.
    QHash<QString, int> maxLaengen;
    // The page labels of a damaged number tree as the own reader read it.
    std::optional<QList<BeschriftungsEintrag>> beschaedigteBeschriftungen;

    void versuchen(const QByteArray& kennwortBytes);
    void fragen(std::exception_ptr kennwortFehler);
    void geoeffnet();
    void aufbauPruefen(const DateiAufbau& gelesen);
    void berichtigen(const QByteArray& nachtrag);
    void gemessen(const QList<ansicht_engine::SeitenMass>& nachgemessen);
    void anmerkungenGelesen();
    void fertigLesen(QFuture<EingeleseneToene> toene);
    void leerPruefen();
    void abschliessen();
    void scheitern(std::exception_ptr fehler);
    // Closes the measuring copy and hands the memory back.
    void kopieSchliessen();

    LeseQuelle quelle(std::optional<QSet<int>> annotiert = std::nullopt) const {
        return {handle, seitenzahl, std::move(annotiert)};
    }
    // Runs `schritt` and turns whatever it throws into the load's failure.
    template <typename F>
    void sicher(F schritt) {
        try {
            schritt();
        } catch (...) {
            scheitern(std::current_exception());
        }
    }
};

void Ladung::versuchen(const QByteArray& kennwortBytes) {
    auto selbst = shared_from_this();
    wennFertig(EngineArbeiter::instanz().dokumentOeffnen(daten, kennwortBytes),
               [selbst](QFuture<EngineDokumentInfo> f) {
                   try {
                       const EngineDokumentInfo info = nehmen(f);
                       selbst->handle = info.handle;
                       selbst->seitenzahl = info.seitenzahl;
                   } catch (const EngineFehler& fehler) {
                       if (fehler.meldung() == EngineArbeiter::passwortMeldung() && selbst->passwort)
                           selbst->fragen(std::current_exception());
                       else
                           selbst->scheitern(std::current_exception());
                       return;
                   } catch (...) {
                       selbst->scheitern(std::current_exception());
                       return;
                   }
                   selbst->geoeffnet();
               });
}

void Ladung::fragen(std::exception_ptr kennwortFehler) {
    gefragt = true;
    QFuture<std::optional<QString>> antwort;
    try {
        antwort = passwort();
    } catch (...) {
        scheitern(std::current_exception());
        return;
    }
    auto selbst = shared_from_this();
    wennFertig(antwort, [selbst, kennwortFehler](QFuture<std::optional<QString>> f) {
        std::optional<QString> eingabe;
        try {
            f.waitForFinished();
            if (f.resultCount() > 0)
                eingabe = f.result();
        } catch (...) {
            selbst->scheitern(std::current_exception());
            return;
        }
        selbst->kennwort = eingabe;
        // Giving up ends the open with the engine's password error.
        if (!eingabe)
            selbst->scheitern(kennwortFehler);
        else
            selbst->versuchen(eingabe->toUtf8());
    });
}

void Ladung::geoeffnet() {
    // The own reader cannot read an encrypted file; it then reads a copy
    // the engine writes without the security, so that layers, scales,
    // scripts, reading aid and recordings survive the first save.
    geschuetzt = gefragt || verschluesselt;
    if (geschuetzt)
        schutz = QtConcurrent::run([daten = daten, kennwort = kennwort.value_or(QString())] {
            return verschluesselung::schutzLesen(daten, kennwort);
        });
    auto selbst = shared_from_this();
    const bool kopieren = geschuetzt;
    // No page is loaded: what a page needs comes from the own reader's page
    // tree, its size confirmed by the engine's size query only where the
    // engine might read the tree otherwise.
    wennFertig(EngineArbeiter::instanz().mitDokument(handle,
                                                     [kopieren](FPDF_DOCUMENT d) { return grundLesen(d, kopieren); }),
               [selbst](QFuture<Grundmass> f) {
                   selbst->sicher([&] {
                       selbst->grund = nehmen(f);
                       wennFertig(selbst->aufbau, [selbst](QFuture<DateiAufbau> a) {
                           selbst->sicher([&] { selbst->aufbauPruefen(nehmen(a)); });
                       });
                   });
               });
}

void Ladung::aufbauPruefen(const DateiAufbau& gelesen) {
    if (!gelesen.berichtigung.isEmpty() && !berichtigt) {
        berichtigen(gelesen.berichtigung);
        return;
    }
    if (!grund.gemessen && !wieDieEngine(gelesen, seitenzahl)) {
        // The engine's size query asks every page dictionary; it costs
        // more than the read of the whole page tree here.
        auto selbst = shared_from_this();
        const QByteArray kennwortBytes = kennwort ? kennwort->toUtf8() : QByteArray();
        wennFertig(EngineArbeiter::instanz().mitDokument(
                       handle,
                       [grund = grund, daten = daten, kennwortBytes, anzahl = seitenzahl](FPDF_DOCUMENT d) mutable {
                           groessenMessen(grund, d, daten, kennwortBytes, anzahl);
                           return grund;
                       }),
                   [selbst, gelesen](QFuture<Grundmass> f) {
                       selbst->sicher([&] {
                           selbst->grund = nehmen(f);
                           selbst->aufbauPruefen(gelesen);
                       });
                   });
        return;
    }
    masse = ausAufbau(grund, gelesen, seitenzahl);
    verdaechtig.clear();
    gekuerzt.clear();
    if (gelesen.seitenGelesen && gelesen.seiten.size() == seitenzahl)
        for (int i = 0; i < seitenzahl; ++i) {
            const SeitenAufbau& s = gelesen.seiten[i];
            if (s.inhaltAbgeschnitten || s.inhaltVersetzt || s.inhaltGekuerzt)
                verdaechtig << i;
            if (s.inhaltGekuerzt)
                gekuerzt.insert(i);
        }
    maxLaengen = gelesen.maxLaengen;
    beschaedigteBeschriftungen = gelesen.beschaedigteBeschriftungen;
    ohneQuerverweise = !aufbauAusKopie && gelesen.ohneQuerverweise;
    eindeutig = !aufbauAusKopie && (wieDieEngine(gelesen, seitenzahl) || ohneQuerverweise);
    QList<int> fehlend;
    for (int i = 0; i < masse.size(); ++i)
        if (!masse[i])
            fehlend << i;
    // An encrypted file keeps its page tree in encrypted object streams
    // often; the copy without the security has it in the clear.
    if (!fehlend.isEmpty() && grund.ohneSchutz && !aufbauAusKopie) {
        aufbauAusKopie = true;
        const QByteArray kopie = *grund.ohneSchutz;
        aufbau = QtConcurrent::run([kopie] { return pdf_aufbau::lesen(kopie); });
        auto selbst = shared_from_this();
        wennFertig(aufbau, [selbst, gelesen](QFuture<DateiAufbau> a) {
            selbst->sicher([&] {
                const DateiAufbau ausKopie = nehmen(a);
                const auto vollstaendig = [&](const DateiAufbau& x) {
                    return x.seitenGelesen && x.seiten.size() == selbst->seitenzahl;
                };
                selbst->aufbauPruefen(vollstaendig(ausKopie) || !vollstaendig(gelesen) ? ausKopie : gelesen);
            });
        });
        return;
    }
    // The engine's form load walks every path through the field tree: a
    // tree whose kids repeat level after level takes it forever and holds
    // the engine thread, every other document's rendering included. Such a
    // form is locked before anything sets up form filling.
    formularGesperrt = grund.formular && gelesen.formular != FormularBefund::gesund;
    const bool sperren = formularGesperrt;
    if (!sperren && fehlend.isEmpty()) {
        gemessen({});  // nothing for the engine to do first
        return;
    }
    auto selbst = shared_from_this();
    wennFertig(EngineArbeiter::instanz().mitDokument(handle,
                                                     [sperren, fehlend, h = handle](FPDF_DOCUMENT d) {
                                                         if (sperren)
                                                             EngineArbeiter::formularSperren(h);
                                                         // Pages the reader could not vouch for are
                                                         // loaded to measure them.
                                                         QList<ansicht_engine::SeitenMass> gemessen;
                                                         for (int i : fehlend)
                                                             gemessen << ansicht_engine::seiteMessen(d, i);
                                                         return gemessen;
                                                     }),
               [selbst](QFuture<QList<ansicht_engine::SeitenMass>> f) {
                   selbst->sicher([&] { selbst->gemessen(nehmen(f)); });
               });
}

void Ladung::berichtigen(const QByteArray& nachtrag) {
    // The engine reads the cross-reference data as they stand and finds
    // nothing where an entry misses its object (a page shows empty): it
    // opens the file again with the corrected section after it. The file's
    // own bytes stay as they are before that section, and an update a save
    // appends follows it.
    berichtigt = true;
    kopieSchliessen();
    datei = daten;
    daten += nachtrag;
    const qint64 alt = std::exchange(handle, 0);
    const QByteArray kennwortBytes = kennwort ? kennwort->toUtf8() : QByteArray();
    auto selbst = shared_from_this();
    wennFertig(EngineArbeiter::instanz().dokumentSchliessen(alt),
               [selbst, kennwortBytes](QFuture<void>) { selbst->versuchen(kennwortBytes); });
}

void Ladung::gemessen(const QList<ansicht_engine::SeitenMass>& nachgemessen) {
    for (const ansicht_engine::SeitenMass& m : nachgemessen)
        if (m.index >= 0 && m.index < masse.size())
            masse[m.index] = m;
    QList<ansicht_engine::SeitenMass> alle;
    QList<QuellDokument::Mass> quellMasse;
    QSet<int> annotiert;
    alle.reserve(masse.size());
    quellMasse.reserve(masse.size());
    for (int i = 0; i < masse.size(); ++i) {
        ansicht_engine::SeitenMass m = masse[i].value_or(ansicht_engine::SeitenMass{});
        m.index = i;
        alle << m;
        quellMasse.append({m.breite, m.hoehe, m.drehung});
        // Pages that did not load: the annotation reader decides about
        // those itself.
        if (m.annots > 0 || !m.geladen)
            annotiert.insert(i);
    }
    // A file shown with many annotations after its first page: the first
    // view waits only for the first page's, the rest are read after it.
    if (rohSpaeter) {
        qint64 weitere = 0;
        for (int i : std::as_const(annotiert))
            if (i > 0)
                weitere += std::max(1, alle[i].annots);
        if (weitere >= nachleseAb) {
            nachlese = std::make_shared<Nachlese>();
            for (int i : std::as_const(annotiert))
                if (i > 0) {
                    spaeter << i;
                    nachlese->zahlen.insert(i, alle[i].annots);
                }
            std::sort(spaeter.begin(), spaeter.end());
            for (int i : std::as_const(spaeter))
                annotiert.remove(i);
        }
    }
    rechteBits = grund.rechteBits;
    if (grund.ohneSchutz)
        rohBytes = grund.ohneSchutz;
    else if (!geschuetzt)
        rohBytes = daten;
    // The scan started with the load reads the file as opened; the copy
    // without the security, or the bytes the engine reads corrected, are
    // scanned on their own.
    if (!rohBytes)
        scan.reset();
    else if (!scan || !scan->liest(*rohBytes))
        scan = std::make_shared<const GeteilterScan>(*rohBytes);
    // The viewer shows this very engine document: nothing is opened,
    // measured or unlocked twice.
    ansicht = AnsichtDokument::uebernehmen(handle, engineName, alle, grund.rechte);
    // The document records the bytes it can be read from, for the carry-over
    // of links and structure at save.
    dokument = QuellDokument::neu(handle, engineName, quellMasse, rohBytes, QuellDokument::Ansicht{ansicht, daten, datei});
    seiten = QuellDokument::seiten(dokument);

    auto selbst = shared_from_this();
    // Pages the reader empties of the own annotations are measured again in
    // the viewer's document, which shows them.
    const std::weak_ptr<AnsichtDokument> gezeigt = ansicht;
    QFuture<EingeleseneAnmerkungen> anmerkungen = anmerkungen_schreiben::anmerkungenEinlesen(
        quelle(annotiert),
        [gezeigt](const QList<int>& nummern) {
            if (const auto a = gezeigt.lock())
                a->seitenNeuLaden(nummern);
        },
        scan);
    // The raw read runs while the engine reads; it never fails the load.
    // Started with the load already for a file without /Encrypt, unless
    // the engine asked for a password after all.
    if (!rohFrueh || geschuetzt)
        roh = scan ? rohdaten_lesen::rohdatenLesenAsync(scan) : QtFuture::makeReadyFuture(RohdatenAuszug{});
    wennFertig(anmerkungen, [selbst](QFuture<EingeleseneAnmerkungen> f) {
        selbst->sicher([&] {
            selbst->eingelesen = nehmen(f);
            selbst->anmerkungenGelesen();
        });
    });
}

void Ladung::anmerkungenGelesen() {
    auto selbst = shared_from_this();
    QFuture<QList<std::optional<QString>>> beschriftungenF = anmerkungen_schreiben::seitenBeschriftungenLesen(quelle());
    QFuture<QList<AnhangPtr>> anhaengeF = anmerkungen_schreiben::anhaengeLesen(quelle(), eingelesen.anhangSeiten, scan);
    if (nachlese) {
        nachlese->handle = handle;
        nachlese->seitenzahl = seitenzahl;
        nachlese->alle = spaeter;
        nachlese->scan = scan;
        nachlese->rohBytes = rohBytes;
        static qint64 kopien = 0;
        nachlese->kopie = {++kopien, daten, kennwort ? kennwort->toUtf8() : QByteArray()};
        nachlese->maxLaengen = maxLaengen;
        nachlese->ansicht = ansicht;
        nachlese->anhangSeiten = eingelesen.anhangSeiten;
    }
    // Every read of the scan has started and holds it while it needs it.
    scan.reset();
    QFuture<Metadaten> metadatenF = anmerkungen_schreiben::metadatenLesen(quelle());
    QFuture<EingeleseneToene> toene = rohBytes ? dokument_laden::toeneEinlesen(eingelesen.anmerkungen, *rohBytes)
                                               : QtFuture::makeReadyFuture(EingeleseneToene{eingelesen.anmerkungen});
    wennFertig(beschriftungenF, [selbst, anhaengeF, metadatenF, toene](QFuture<QList<std::optional<QString>>> b) {
        selbst->sicher([&] {
            selbst->beschriftungen = nehmen(b);
            // A damaged tree reads as the file format defines it, skipping
            // what is broken, as other readers do: the engine's own reading
            // restarts the plain page numbers at a key without its value,
            // and a save would write those numbers as the labels.
            if (selbst->beschaedigteBeschriftungen)
                selbst->beschriftungen =
                    beschriftungenAus(*selbst->beschaedigteBeschriftungen, selbst->seitenzahl);
            wennFertig(anhaengeF, [selbst, metadatenF, toene](QFuture<QList<AnhangPtr>> a) {
                selbst->sicher([&] {
                    selbst->anhaenge = nehmen(a);
                    wennFertig(metadatenF, [selbst, toene](QFuture<Metadaten> m) {
                        selbst->sicher([&] {
                            selbst->metadaten = nehmen(m);
                            selbst->fertigLesen(toene);
                        });
                    });
                });
            });
        });
    });
}

void Ladung::fertigLesen(QFuture<EingeleseneToene> toene) {
    auto selbst = shared_from_this();
    wennFertig(toene, [selbst](QFuture<EingeleseneToene> t) {
        selbst->sicher([&] {
            EingeleseneToene gelesen = nehmen(t);
            selbst->eingelesen.anmerkungen = std::move(gelesen.anmerkungen);
            selbst->toeneUeberBudget = gelesen.ueberBudget;
            wennFertig(selbst->schutz, [selbst](QFuture<std::optional<KennwortSchutz>>) {
                selbst->sicher([&] {
                    if (selbst->rohSpaeter) {
                        selbst->leerPruefen();
                        return;
                    }
                    wennFertig(selbst->roh,
                               [selbst](QFuture<RohdatenAuszug>) { selbst->sicher([&] { selbst->leerPruefen(); }); });
                });
            });
        });
    });
}

void Ladung::leerPruefen() {
    if (verdaechtig.isEmpty()) {
        abschliessen();
        return;
    }
    // Only the pages whose content stream the engine may cut are loaded:
    // a sound file has none, and its open waits for nothing here.
    auto selbst = shared_from_this();
    wennFertig(EngineArbeiter::instanz().mitDokument(handle,
                                                     [seiten = verdaechtig](FPDF_DOCUMENT d) {
                                                         const PdfiumBindungen& pd = pdfium::_pdfiumLaden();
                                                         QList<int> leer;
                                                         for (int i : seiten) {
                                                             EngineSeite seite(d, i);
                                                             if (seite && pd.FPDFPage_CountObjects(seite.get()) == 0)
                                                                 leer << i;
                                                         }
                                                         return leer;
                                                     }),
               [selbst](QFuture<QList<int>> l) {
                   selbst->sicher([&] {
                       selbst->leereSeiten = nehmen(l);
                       // A page the engine ends early shows what came before
                       // the cut: it is named all the same.
                       for (const int i : std::as_const(selbst->verdaechtig))
                           if (selbst->gekuerzt.contains(i) && !selbst->leereSeiten.contains(i))
                               selbst->gekuerzteSeiten << i;
                       selbst->abschliessen();
                   });
               });
}

void Ladung::abschliessen() {
    RohdatenAuszug auszug;
    LadeErgebnis e;
    if (rohSpaeter) {
        e.rohdatenSpaeter = roh;
    } else {
        try {
            auszug = nehmen(roh);
        } catch (...) {
            // A failing raw read leaves the empty result.
        }
    }
    e.anhaenge = anhaenge;
    e.dokument = dokument;
    e.ebenen = auszug.ebenen;
    e.lesehilfe = auszug.lesehilfe;
    e.skripte = auszug.skripte;
    e.kennwort = gefragt ? kennwort : std::nullopt;
    e.metadaten = metadaten;
    e.rechte = verschluesselung::rechteAus(rechteBits);
    if (rechteBits) {
        // An encrypted file stays protected as it is, also when its open
        // password is empty. A handler the writer cannot write again keeps
        // at least the password that opened it and the permissions of /P.
        try {
            e.schutz = nehmen(schutz);
        } catch (...) {
        }
        if (!e.schutz)
            e.schutz = KennwortSchutz{std::nullopt, kennwort.value_or(QString()), e.rechte};
    }
    e.verschluesselt = gefragt;
    e.formularGesperrt = formularGesperrt;
    e.toeneUeberBudget = toeneUeberBudget;
    e.leereSeiten = leereSeiten;
    e.gekuerzteSeiten = gekuerzteSeiten;
    e.anhaengbar = eindeutig && !geschuetzt && rohBytes && rohBytes->constData() == daten.constData();
    e.ohneQuerverweise = ohneQuerverweise;
    e.bereinigteSeiten = eingelesen.bereinigt;
    e.eintraege.reserve(seiten.size());
    for (int i = 0; i < seiten.size(); ++i) {
        e.eintraege.append(SeitenEintrag::neu({
            .seite = seiten[i],
            .beschriftung = i < beschriftungen.size() ? beschriftungen[i] : std::nullopt,
            .anmerkungen = eingelesen.anmerkungen.value(i),
            .fremde = eingelesen.fremde.value(i),
            .felder = mitGeerbterMaxLaenge(eingelesen.felder.value(i), maxLaengen),
            .messbereiche = auszug.massstaebe.value(i),
            .anmerkungenAusstehend = std::binary_search(spaeter.cbegin(), spaeter.cend(), i),
        }));
    }
    if (nachlese) {
        nachlese->anhaengeFrueher = anhaenge.size();
        e.nachlese = nachlese;
    }
    kopieSchliessen();
    // The first page, which the viewer shows first, is loaded while the
    // window is built, and held for its render; not earlier, where it would
    // hold up the reads the open still waits for.
    if (!seiten.isEmpty())
        EngineArbeiter::instanz().ausfuehren(
            [h = handle] {
                if (EngineArbeiter::instanz().istOffen(h))
                    ansicht_engine::_gehalteneSeite(h, 0);
            },
            EnginePrioritaet::Niedrig);
    promise.addResult(std::move(e));
    promise.finish();
}

void Ladung::kopieSchliessen() {
    const qint64 kopie = std::exchange(grund.kopie, 0);
    if (kopie == 0)
        return;
    EngineArbeiter::instanz().ausfuehren([kopie] {
        messKopien().erase(kopie);
        grosse_puffer::freienSpeicherZurueckgeben();
    });
}

void Ladung::scheitern(std::exception_ptr fehler) {
    kopieSchliessen();
    const qint64 offen = std::exchange(handle, 0);
    auto selbst = shared_from_this();
    const auto melden = [selbst, fehler] {
        selbst->promise.setException(fehler);
        selbst->promise.finish();
    };
    if (offen == 0) {
        melden();
        return;
    }
    // Nothing stays half open: the document is closed before the error
    // reaches the caller.
    wennFertig(EngineArbeiter::instanz().dokumentSchliessen(offen), [melden](QFuture<void>) { melden(); });
}

}  // namespace

// ---- Load step and opening ------------------------------------------------------------

namespace dokument_laden {

namespace {
QFuture<std::shared_ptr<PdfBearbeitung>> oeffnenMit(QByteArray daten, QString name, PasswortAbfrage passwort,
                                                    std::optional<QString> pfad, bool rohSpaeter);
}  // namespace

qint64 namensZaehler() {
    static std::atomic<qint64> zaehler{1};
    return zaehler++;
}

std::optional<QByteArray> rohdaten(const QuellDokument& dokument) { return dokument.rohdaten(); }


QFuture<LadeErgebnis> laden(QByteArray daten, QString name, PasswortAbfrage passwort,
                                              bool rohSpaeter) {
    auto ladung = std::make_shared<Ladung>();
    ladung->rohSpaeter = rohSpaeter;
    ladung->daten = std::move(daten);
    ladung->name = std::move(name);
    ladung->passwort = std::move(passwort);
    ladung->engineName = QString::number(namensZaehler()) + u':' + ladung->name;
    ladung->promise.start();
    QFuture<LadeErgebnis> ergebnis = ladung->promise.future();
    // The engine opens the file first; every step after its open runs on
    // this thread once this function has returned.
    ladung->versuchen({});
    // Beside the engine's open: the own reader's page tree and form check,
    // and the raw read, which both read the file as it is when it holds no
    // encryption.
    zukunft::Vorab<DateiAufbau> seitenbaum;
    ladung->aufbau = seitenbaum.future();
    // After the page tree, from what it found: a file whose catalog and
    // pages name nothing for the raw read is not read a second time. An
    // encrypted file is read from the engine's copy without the security
    // instead (once the engine has opened it), and this read does nothing.
    // Whether the file is encrypted is looked for below, while the page
    // tree is read already: that search takes a millisecond for a file of
    // 2 MB, and the page tree is what the first view waits for longest.
    auto verschluesselt = std::make_shared<std::atomic<int>>(-1);
    ladung->scan = std::make_shared<const GeteilterScan>(ladung->daten);
    ladung->roh = ladung->aufbau.then(QtFuture::Launch::Async, [scan = ladung->scan, verschluesselt](
                                                                   const DateiAufbau& aufbau) {
        const int bekannt = verschluesselt->load();
        if (bekannt == 1 || (bekannt < 0 && pdf_bearbeitung::pdfVerschluesselt(scan->daten())))
            return RohdatenAuszug{};
        RohdatenAuszug auszug = rohdaten_lesen::rohdatenLesen(*scan, aufbau);
        grosse_puffer::eigeneArenaKuerzen();
        return auszug;
    });
    // Started once the raw read hangs on it.
    seitenbaum.starten([daten = ladung->daten] {
        DateiAufbau gelesen = pdf_aufbau::lesen(daten);
        grosse_puffer::eigeneArenaKuerzen();
        return gelesen;
    });
    ladung->verschluesselt = pdf_bearbeitung::pdfVerschluesselt(ladung->daten);
    verschluesselt->store(ladung->verschluesselt ? 1 : 0);
    ladung->rohFrueh = !ladung->verschluesselt;
    // A file shown with many annotations: the colours of the first page's
    // annotations come from the scan of the file's objects, which the raw
    // read starts only after the page tree. Started now beside the page
    // tree, it is done by the time the engine reads that page; a file with
    // few annotations may need no scan at all and is left alone.
    if (rohSpaeter && ladung->rohFrueh) {
        const QFuture<void> vorab = QtConcurrent::run([scan = ladung->scan] {
            if (scan->daten().count("/Annot") < nachleseAb)
                return;
            try {
                scan->objekte();
            } catch (...) {
                // Whoever reads the objects meets the failure itself.
            }
        });
        Q_UNUSED(vorab);
    }
    return ergebnis;
}

std::exception_ptr mitDateiname(std::exception_ptr fehler, const QString& name) {
    try {
        std::rethrow_exception(fehler);
    } catch (const Fehler& f) {
        if (f.meldung() == EngineArbeiter::passwortMeldung())
            return std::make_exception_ptr(FormatFehler(
                QStringLiteral("„{0}“ ist mit einem Kennwort geschützt und lässt sich nur mit ihm öffnen"), {name}));
        if (f.meldung() == EngineArbeiter::ladeMeldung())
            return std::make_exception_ptr(FormatFehler(QStringLiteral("„{0}“ ist beschädigt"), {name}));
    } catch (...) {
    }
    return fehler;
}

QFuture<std::shared_ptr<PdfBearbeitung>> oeffnen(QByteArray daten, QString name,
                                                                  PasswortAbfrage passwort,
                                                                  std::optional<QString> pfad) {
    return oeffnenMit(std::move(daten), std::move(name), std::move(passwort), std::move(pfad), false);
}

QFuture<std::shared_ptr<PdfBearbeitung>> oeffnenZumZeigen(QByteArray daten, QString name,
                                                                          PasswortAbfrage passwort,
                                                                          std::optional<QString> pfad) {
    return oeffnenMit(std::move(daten), std::move(name), std::move(passwort), std::move(pfad), true);
}

namespace {

QFuture<std::shared_ptr<PdfBearbeitung>> oeffnenMit(QByteArray daten, QString name,
                                                                   PasswortAbfrage passwort,
                                                                   std::optional<QString> pfad, bool rohSpaeter) {
    auto promise = std::make_shared<QPromise<std::shared_ptr<PdfBearbeitung>>>();
    promise->start();
    QFuture<std::shared_ptr<PdfBearbeitung>> ergebnis = promise->future();
    wennFertig(laden(std::move(daten), name, std::move(passwort), rohSpaeter),
               [promise, name, pfad](QFuture<LadeErgebnis> f) {
                   try {
                       promise->addResult(PdfBearbeitung::erstellen(name, nehmen(f), pfad));
                   } catch (...) {
                       promise->setException(std::current_exception());
                   }
                   promise->finish();
               });
    return ergebnis;
}

}  // namespace

// ---- Sound recordings ---------------------------------------------------------------------

QFuture<EingeleseneToene> toeneEinlesen(QMap<int, QList<AnmerkungPtr>> anmerkungen, QByteArray daten) {
    const bool mitTon = std::any_of(anmerkungen.begin(), anmerkungen.end(), [](const QList<AnmerkungPtr>& liste) {
        return std::any_of(liste.begin(), liste.end(),
                           [](const AnmerkungPtr& a) { return a->art == AnmerkungsArt::ton; });
    });
    if (!mitTon)
        return QtFuture::makeReadyFuture(EingeleseneToene{anmerkungen});

    using Toene = QMap<int, QList<std::optional<QByteArray>>>;
    // The worker only reads the recordings; they are attached here.
    const auto lesen = [daten]() -> std::optional<std::pair<Toene, qsizetype>> {
        try {
            qsizetype ueber = 0;
            Toene toene = ton::velmorToeneLesen(daten, &ueber);
            return std::pair{std::move(toene), ueber};
        } catch (...) {
            return std::nullopt;
        }
    };
    const auto anhaengen = [anmerkungen](const std::optional<std::pair<Toene, qsizetype>>& gelesen) {
        if (!gelesen)
            return EingeleseneToene{anmerkungen};
        const Toene* toene = &gelesen->first;
        QMap<int, QList<AnmerkungPtr>> neu;
        for (auto it = anmerkungen.begin(); it != anmerkungen.end(); ++it) {
            const QList<std::optional<QByteArray>> seitenToene = toene->value(it.key());
            QList<AnmerkungPtr> liste;
            qsizetype k = 0;
            for (const AnmerkungPtr& a : it.value()) {
                if (a->art != AnmerkungsArt::ton) {
                    liste.append(a);
                    continue;
                }
                // Every sound annotation takes its place, with or without data.
                const std::optional<QByteArray> ton = k < seitenToene.size() ? seitenToene[k] : std::nullopt;
                ++k;
                liste.append(ton ? a->kopie({.datei = *ton}) : a);
            }
            neu.insert(it.key(), liste);
        }
        return EingeleseneToene{neu, gelesen->second};
    };
    // Like the raw-data read, never on the window's thread.
    zukunft::Vorab<std::optional<std::pair<Toene, qsizetype>>> gelesen;
    QFuture<EingeleseneToene> ergebnis = gelesen.future().then(QCoreApplication::instance(), anhaengen);
    gelesen.starten(lesen);
    return ergebnis;
}

}  // namespace dokument_laden

// ---- Empty documents ------------------------------------------------------------------------

namespace pdf_bearbeitung {

namespace {

QByteArray zahl(double wert) { return pdf_nachtrag::zahlGenau(wert); }

}  // namespace

QFuture<QByteArray> leeresPdf(double breite, double hoehe, int anzahl) {
    if (anzahl < 1) {
        QPromise<QByteArray> promise;
        promise.start();
        promise.setException(
            std::make_exception_ptr(ArgumentFehler(QStringLiteral("Ein PDF braucht mindestens eine Seite"),
                                                   QStringLiteral("anzahl"), QString::number(anzahl))));
        promise.finish();
        return promise.future();
    }
    // Objects: 1 catalog, 2 page tree, 3 document information, then the pages.
    QList<QByteArray> objekte;
    QByteArray kinder;
    for (int i = 0; i < anzahl; ++i)
        kinder += (i ? " " : "") + QByteArray::number(4 + i) + " 0 R";
    objekte << "<< /Type /Catalog /Pages 2 0 R >>";
    objekte << "<< /Type /Pages /Kids [" + kinder + "] /Count " + QByteArray::number(anzahl) + " >>";
    objekte << "<< /Creator (Velmor PDF) /Producer (Velmor PDF) >>";
    const QByteArray seite = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + zahl(breite) + " " + zahl(hoehe) +
                             "] /Resources << >> >>";
    for (int i = 0; i < anzahl; ++i)
        objekte << seite;

    const QByteArray pdf = pdf_nachtrag::neueDatei(objekte, 3);
    return QtFuture::makeReadyFuture(pdf);
}

}  // namespace pdf_bearbeitung
}  // namespace velmor
