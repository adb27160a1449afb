// The save pipeline: a list of page entries and the model's document-level
// data become the bytes of a PDF file. A new engine document takes the
// entries' pages; the engine writes into them what the entries hold;
// the document is encoded without any security; then the own incremental
// passes add what the engine does not write, and a protected document is
// encrypted last.
//
// Every own pass runs on a background worker with its own copy of the
// bytes, and its result must be a file the writer can read on, with the
// bytes before it unchanged; a pass that the pipeline tolerates and that
// fails on the format is skipped and named in the result, so the caller can
// tell the user what the file lacks. The result is checked once more by
// opening it in the engine: no save reports success with a file that cannot
// be opened.
#include "data/dokument/speichern/dokument_speichern.h"
#include "data/dokument/speichern/pdfa_schriften.h"

#include "kern/fehler.h"
#include "data/dokument/dokument_laden.h"
#include "data/dokument/formular/formular_bearbeitung.h"
#include "data/dokument/speichern/speicher_durchgang.h"
#include "data/dokument/speichern/wie_gelesen.h"
#include "data/dokument/struktur/lesezeichen_bearbeitung.h"
#include "data/konformitaet/lesbare_kopie.h"
#include "data/dokument/katalog_uebernahme.h"
#include "data/anmerkungen/anmerkungen_nachtrag.h"
#include "data/formular/formular_nachtrag.h"
#include "data/pdf/info_schluessel.h"
#include "data/pdf/pdf_nachtrag.h"
#include "data/pdf/pdf_nachtrag_bearbeiten.h"
#include "data/signieren/signatur_vorbereiten.h"
#include "data/pdf/pdf_objekte.h"
#include "data/pdf/pdf_objekte_zeichen.h"
#include "data/dokument/gleichnamige_schriften_nachtrag.h"
#include "data/engine/text_schnitt_nachtrag.h"
#include "data/seitentext/text_schnitt.h"
#include "data/struktur/seitenbeschriftung.h"
#include "data/struktur/struktur_nachtrag.h"
#include "data/ton/ton.h"
#include "data/dokument/farben_pdfium.h"
#include "data/signatur/krypto.h"
#include "l10n/formen.h"
#include "l10n/sprache.h"
#include "plattform/ansicht_engine.h"
#include "plattform/engine_arbeiter.h"
#include "plattform/zukunft_ablauf.h"

#include <QHash>
#include <QSet>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

namespace velmor {

using speicher_durchgang::alsNachtrag;
using speicher_durchgang::NachtragsDurchgang;
using speicher_durchgang::RohDurchgang;
using speicher_durchgang::SpeicherStand;

namespace {

// One page of the document being written: where it comes from and how it is
// turned.
struct SeitenQuelle {
    qint64 handle = 0;
    int index = 0;
    int drehung = 0;
    int dateiDrehung = 0;
    // Where the widgets lie that belong to another copy of the same page
    // (relative to the page origin): they go from this one.
    QList<PdfRechteck> fremdeWidgets;
};

// Turns the pages the user turned; only they are loaded for it.
void drehungenSetzen(FPDF_DOCUMENT dokument, const QList<SeitenQuelle>& seiten) {
    const PdfiumBindungen& pd = pdfium::_pdfiumLaden();
    for (int k = 0; k < seiten.size(); ++k) {
        if (seiten[k].drehung == seiten[k].dateiDrehung)
            continue;
        EngineSeite seite(dokument, k);
        if (!seite)
            throw ZustandsFehler(QStringLiteral("Seite {0} ließ sich nicht laden"), {QString::number(k + 1)});
        pd.FPDFPage_SetRotation(seite.get(), seiten[k].drehung);
    }
}

// The pages of an engine document that it counts but cannot find (its page
// tree's /Count is more than the tree holds): the size query finds the
// page dictionary without loading the page.
QList<int> fehlendeSeitenImHintergrund(FPDF_DOCUMENT dokument) {
    const PdfiumBindungen& pd = pdfium::_pdfiumLaden();
    QList<int> fehlend;
    const int anzahl = pd.FPDF_GetPageCount(dokument);
    for (int i = 0; i < anzahl; ++i) {
        FS_SIZEF groesse{};
        if (!pd.FPDF_GetPageSizeByIndexF(dokument, i, &groesse))
            fehlend.append(i);
    }
    return fehlend;
}

// Why the page at `index` of the document cannot be taken over; nothing
// when it can.
void seiteLesbarPruefen(FPDF_DOCUMENT dokument, int index) {
    const PdfiumBindungen& pd = pdfium::_pdfiumLaden();
    FS_SIZEF groesse{};
    if (pd.FPDF_GetPageSizeByIndexF(dokument, index, &groesse))
        return;
    const int anzahl = pd.FPDF_GetPageCount(dokument);
    throw ZustandsFehler(QStringLiteral("Seite {0} lässt sich nicht lesen: die Datei zählt {1} Seiten, enthält "
                                        "aber nur {2}"),
                         {QString::number(index + 1), QString::number(anzahl),
                          QString::number(anzahl - fehlendeSeitenImHintergrund(dokument).size())});
}

bool gleicheLage(const PdfRechteck& a, const PdfRechteck& b) {
    constexpr double toleranz = 0.01;
    return std::abs(a.links - b.links) < toleranz && std::abs(a.unten - b.unten) < toleranz &&
           std::abs(a.rechts - b.rechts) < toleranz && std::abs(a.oben - b.oben) < toleranz;
}

// Takes the widgets of other copies off each page.
void fremdeWidgetsEntfernen(FPDF_DOCUMENT dokument, const QList<SeitenQuelle>& seiten) {
    const PdfiumBindungen& pd = pdfium::_pdfiumLaden();
    for (int k = 0; k < seiten.size(); ++k) {
        const QList<PdfRechteck>& fremd = seiten[k].fremdeWidgets;
        if (fremd.isEmpty())
            continue;
        EngineSeite seite(dokument, k);
        if (!seite)
            throw ZustandsFehler(QStringLiteral("Seite {0} ließ sich nicht laden"), {QString::number(k + 1)});
        const PdfPunkt ursprung = anmerkungen_schreiben::_seitenUrsprung(seite.get());
        for (int j = pd.FPDFPage_GetAnnotCount(seite.get()) - 1; j >= 0; --j) {
            bool weg = false;
            {
                EngineAnmerkung anmerkung(seite.get(), j);
                if (anmerkung && pd.FPDFAnnot_GetSubtype(anmerkung.get()) == FPDF_ANNOT_WIDGET) {
                    const PdfRechteck lage = anmerkungen_schreiben::_rechteckLesen(anmerkung.get(), ursprung);
                    weg = std::any_of(fremd.cbegin(), fremd.cend(),
                                      [&](const PdfRechteck& r) { return gleicheLage(r, lage); });
                }
            }
            if (weg && !pd.FPDFPage_RemoveAnnot(seite.get(), j))
                throw ZustandsFehler(QStringLiteral("Seiten ließen sich nicht übernehmen"));
        }
    }
}

// Creates the engine document of the written pages on the engine thread and
// keeps it open there; its handle.
qint64 neuesDokumentImHintergrund(const QList<SeitenQuelle>& seiten) {
    const PdfiumBindungen& pd = pdfium::_pdfiumLaden();
    EngineDokument neu(pd.FPDF_CreateNewDocument());
    if (!neu)
        throw ZustandsFehler(QStringLiteral("PDF ließ sich nicht anlegen"));
    // A page the source lacks fails the import: the error names it and why.
    for (const SeitenQuelle& s : seiten)
        seiteLesbarPruefen(EngineArbeiter::dokument(s.handle), s.index);
    // Runs of pages from the same document go in one call. The engine gives
    // the pages of one call one copy of every object they share: a page that
    // comes twice would list the very same annotations as its first copy, so
    // it starts a call of its own.
    int ziel = 0;
    for (qsizetype i = 0; i < seiten.size();) {
        const qint64 handle = seiten[i].handle;
        std::vector<int> indizes;
        QSet<int> drin;
        for (; i < seiten.size() && seiten[i].handle == handle && !drin.contains(seiten[i].index); ++i) {
            indizes.push_back(seiten[i].index);
            drin.insert(seiten[i].index);
        }
        if (!pd.FPDF_ImportPagesByIndex(neu.get(), EngineArbeiter::dokument(handle), indizes.data(),
                                        static_cast<unsigned long>(indizes.size()), ziel))
            throw ZustandsFehler(QStringLiteral("Seiten ließen sich nicht übernehmen"));
        ziel += static_cast<int>(indizes.size());
    }
    if (pd.FPDF_GetPageCount(neu.get()) != seiten.size())
        throw ZustandsFehler(QStringLiteral("Seiten ließen sich nicht übernehmen"));
    fremdeWidgetsEntfernen(neu.get(), seiten);
    drehungenSetzen(neu.get(), seiten);
    return EngineArbeiter::dokumentAufnehmen(std::move(neu));
}

// Opens the opened file's own bytes as a new engine document, for a save
// that appends its update to them: the annotations the model took over at
// the open are removed again from the pages they stood on (the same read
// finds the same ones), and pages the user turned get their rotation.
qint64 angehaengtesDokumentImHintergrund(const QByteArray& datei, const QList<int>& bereinigt,
                                         const QList<SeitenQuelle>& seiten) {
    const PdfiumBindungen& pd = pdfium::_pdfiumLaden();
    EngineDokument neu = EngineDokument::ausBytes(datei);
    if (!neu)
        throw ZustandsFehler(EngineArbeiter::ladeMeldung());
    if (pd.FPDF_GetPageCount(neu.get()) != seiten.size())
        throw ZustandsFehler(QStringLiteral("Seiten ließen sich nicht übernehmen"));
    if (!bereinigt.isEmpty())
        anmerkungen_schreiben::_lesenImHintergrund(neu.get(), bereinigt, false);
    drehungenSetzen(neu.get(), seiten);
    return EngineArbeiter::dokumentAufnehmen(std::move(neu));
}

// Removes every embedded file of the document, so that the model's list is
// written in their place.
void anhaengeLeerenImHintergrund(FPDF_DOCUMENT dokument) {
    const PdfiumBindungen& pd = pdfium::_pdfiumLaden();
    for (int i = pd.FPDFDoc_GetAttachmentCount(dokument) - 1; i >= 0; --i)
        if (!pd.FPDFDoc_DeleteAttachment(dokument, i))
            throw ZustandsFehler(QStringLiteral("Anhänge ließen sich nicht ersetzen"));
}

// The page count of the bytes as the engine opens them; ZustandsFehler when
// it cannot.
int seitenImHintergrund(const QByteArray& daten, const QByteArray& kennwort) {
    const PdfiumBindungen& pd = pdfium::_pdfiumLaden();
    EngineDokument dokument = EngineDokument::ausBytes(daten, kennwort);
    if (!dokument)
        throw ZustandsFehler(EngineArbeiter::ladeMeldung());
    return pd.FPDF_GetPageCount(dokument.get());
}

// The saved file must open in the engine with all its pages.
zukunft::Ablauf<void> lesbarPruefen(QByteArray daten, int seiten, QByteArray kennwort = {}) {
    QFuture<int> anzahlF =
        EngineArbeiter::instanz().ausfuehren([daten, kennwort] { return seitenImHintergrund(daten, kennwort); });
    int anzahl = -1;
    try {
        anzahl = co_await zukunft::warten(anzahlF);
    } catch (const Fehler&) {
    }
    if (anzahl != seiten)
        throw ZustandsFehler(QStringLiteral("Gespeicherte Datei ist nicht lesbar"));
}

// Hands a pass's result to its callback, when one is given.
template <typename F, typename T>
void melden(const F& rueckruf, const T& ergebnis) {
    if (rueckruf)
        rueckruf(ergebnis);
}

QString durchgangName(int nummer) {
    switch (nummer) {
    case 1: return sprache::tr("Papierfarbe");
    case 3: return sprache::tr("Korrekturzeichen");
    case 4: return sprache::tr("Tonkommentare");
    case 5: return sprache::tr("Formularskripte");
    case 6: return sprache::tr("Verknüpfungen und Struktur");
    case 7: return sprache::tr("Lesezeichen");
    case 8: return sprache::tr("Linkziele");
    case 9: return sprache::tr("Antworten auf Kommentare");
    case 10: return sprache::tr("Messbereiche");
    case 11: return sprache::tr("Tab-Reihenfolge");
    case 12: return sprache::tr("Seitenübergänge");
    case 13: return sprache::tr("Seitenbeschriftungen");
    case 14: return sprache::tr("Dokumenteigenschaften");
    case 15: return sprache::tr("Lesehilfe");
    case 16: return sprache::tr("Ebenen");
    case 17: return sprache::tr("Dokumentangaben");
    case 18: return sprache::tr("Werte und gemeinsame Objekte wie im Original");
    default: return sprache::tr("Anmerkungsobjekte");
    }
}

// One own pass as the pipeline lists it: one that takes the bytes, or
// one that takes the file as read.
struct Schritt {
    QString name;
    bool tolerant = true;
    NachtragsDurchgang f;
    RohDurchgang roh;
};

// Runs the listed passes in their order. Passes that take the file as read
// and follow one another run together: the file is read once for them, not
// once for each.
zukunft::Ablauf<void> schritteLaufen(std::shared_ptr<SpeicherStand> stand, QList<Schritt> schritte) {
    for (qsizetype i = 0; i < schritte.size();) {
        if (schritte[i].roh) {
            QList<speicher_durchgang::RohSchritt> gruppe;
            for (; i < schritte.size() && schritte[i].roh; ++i)
                gruppe.append({schritte[i].name, schritte[i].tolerant, schritte[i].roh});
            QFuture<void> gelaufen = speicher_durchgang::eigeneDurchgaenge(stand, std::move(gruppe));
            co_await zukunft::warten(gelaufen);
        } else {
            QFuture<void> gelaufen =
                speicher_durchgang::eigenerDurchgang(stand, schritte[i].name, schritte[i].tolerant, schritte[i].f);
            ++i;
            co_await zukunft::warten(gelaufen);
        }
    }
}

// The content streams of the pages of the file, by number.
QSet<qint64> seitenInhalte(const PdfRoh& roh) {
    QSet<qint64> nummern;
    for (const qint64 seite : pdf_nachtrag::seitenObjekte(roh)) {
        try {
            const std::optional<QByteArray> dict = roh.dict(seite);
            if (!dict)
                continue;
            const std::shared_ptr<const PdfDict> d = PdfParser(*dict).wert().dict();
            const PdfWert* inhalt = d ? d->wert("/Contents") : nullptr;
            if (!inhalt)
                continue;
            if (const auto v = inhalt->verweis())
                nummern.insert(v->nummer);
            if (const auto liste = inhalt->liste())
                for (const PdfWert& w : *liste)
                    if (const auto v = w.verweis())
                        nummern.insert(v->nummer);
        } catch (const Fehler&) {
        }
    }
    return nummern;
}

// The pages of the engine document whose clipping text the engine passes
// marked; taken before the document is written or replaced.
QFuture<QList<int>> schnittSeitenNehmen(qint64 handle) {
    return EngineArbeiter::instanz().mitDokument(
        handle, [](FPDF_DOCUMENT d) { return anmerkungen_schreiben::_textSchnittSeiten(d); });
}

void seitenDazu(QList<int>& seiten, const QList<int>& neue) {
    for (const int s : neue)
        if (!seiten.contains(s))
            seiten.append(s);
}

bool istSchalter(FeldTyp typ) { return typ == FeldTyp::kontrollkaestchen || typ == FeldTyp::optionsfeld; }

// A fresh engine document `neu` takes the place of `alt`, which is
// closed; the attachments go into the fresh one, which lacks them.
zukunft::Ablauf<void> dokumentTauschen(qint64 alt, qint64 neu, QList<AnhangPtr> anhaenge) {
    QFuture<void> altZu = EngineArbeiter::instanz().dokumentSchliessen(alt);
    co_await zukunft::warten(altZu);
    if (!anhaenge.isEmpty()) {
        QFuture<void> a = anmerkungen_schreiben::anhaengeInDokument(neu, anhaenge);
        co_await zukunft::warten(a);
    }
}

}  // namespace

// ---- The pipeline -------------------------------------------------------------------------

namespace {

// Page indices, ascending and each once, as the 1-based "1–3, 7".
QString seitenFolge(const QList<int>& seiten) {
    QStringList teile;
    for (qsizetype i = 0; i < seiten.size();) {
        qsizetype j = i;
        while (j + 1 < seiten.size() && seiten[j + 1] == seiten[j] + 1)
            ++j;
        teile << (j == i ? QString::number(seiten[i] + 1)
                         : QString::number(seiten[i] + 1) + u'\u2013' + QString::number(seiten[j] + 1));
        i = j + 1;
    }
    return teile.join(QStringLiteral(", "));
}

// Characters left out of new text because no font has them, named with
// the pages and the font the rest was set in; the same characters missing
// in the same font on many pages (a footer on every page) make one entry.
void zeichenNennen(QStringList& ohneZeichen, const QList<TextErgebnis>& ergebnisse) {
    QList<std::pair<QString, QString>> reihe;
    QHash<std::pair<QString, QString>, QList<int>> seiten;
    for (const TextErgebnis& e : ergebnisse) {
        if (!e.gefunden() || e.fehlend.isEmpty())
            continue;
        const std::pair<QString, QString> schluessel{text_aenderung::zeichenListe(e.fehlend), e.schrift};
        auto it = seiten.find(schluessel);
        if (it == seiten.end()) {
            reihe.append(schluessel);
            it = seiten.insert(schluessel, {});
        }
        it->append(e.seite);
    }
    for (const auto& schluessel : reihe) {
        QList<int> s = seiten[schluessel];
        std::sort(s.begin(), s.end());
        s.erase(std::unique(s.begin(), s.end()), s.end());
        ohneZeichen.append(s.size() == 1
                               ? sprache::tr("Zeichen {0} auf Seite {1} (Schrift {2})",
                                             {schluessel.first, QString::number(s.first() + 1), schluessel.second})
                               : sprache::tr("Zeichen {0} auf den Seiten {1} (Schrift {2})",
                                             {schluessel.first, seitenFolge(s), schluessel.second}));
    }
}

// The opened file, when a save of `eintraege` with `auftrag` may append to
// its bytes; none when the pages must be written anew.
QuellDokumentPtr anhaengenAn(const PdfBearbeitung& m, const QList<SeitenEintragPtr>& eintraege,
                             const SchreibAuftrag& auftrag) {
    const GeoeffneteDatei& geoeffnet = m.geoeffnet();
    if (!auftrag.anhaengen || !auftrag.mitAnmerkungen || !geoeffnet.anhaengbar || m.daten().schutz ||
        m.quellen().isEmpty() || !geoeffnet.seiten)
        return {};
    const QuellDokumentPtr& datei = m.quellen().first();
    if (!datei->rohdaten() || eintraege.size() != datei->seitenzahl() || geoeffnet.seiten->size() != eintraege.size())
        return {};
    // Whatever rewrites page content starts from fresh pages: what it
    // replaced must not stay readable in the bytes before the update.
    if (schreib_auftrag::schreibtInhaltUm(auftrag.umschreibungen))
        return {};
    // An update cannot take the file's scripts or outline out of the bytes
    // before it: once they were all removed (the clean-up), the document is
    // written anew.
    // The same holds for the document information and the document's own
    // attachments.
    const std::optional<QList<LesezeichenPtr>>& lesezeichen = m.daten().lesezeichen;
    const auto dokumentAnhang = [](const AnhangPtr& a) { return !a->seite.has_value(); };
    if ((m.stand(AenderungsArt::skripte) != 0 && m.daten().skripte.isEmpty()) ||
        (m.stand(AenderungsArt::lesezeichen) != 0 && lesezeichen && lesezeichen->isEmpty()) ||
        (!geoeffnet.metadaten.isEmpty() && m.daten().metadaten.isEmpty()) ||
        (m.stand(AenderungsArt::anhaenge) != 0 &&
         std::none_of(m.daten().anhaenge.begin(), m.daten().anhaenge.end(), dokumentAnhang)))
        return {};
    for (qsizetype j = 0; j < eintraege.size(); ++j) {
        const SeitenEintrag& e = *eintraege[j];
        if (e.seite->dokument() != datei || e.seite->nummer() != j + 1)
            return {};
        if (!e.seitenTexte.isEmpty() || !e.texte.isEmpty() || !e.zusaetze.isEmpty() || (e.ocr && !e.ocr->isEmpty()))
            return {};
    }
    return datei;
}

// The model holds what the opened file held: its page list and metadata as
// opened, and no counted change since.
bool wieGeoeffnet(const PdfBearbeitung& m) {
    const GeoeffneteDatei& geoeffnet = m.geoeffnet();
    if (!geoeffnet.seiten || m.eintraege() != *geoeffnet.seiten ||
        !pdf_bearbeitung::gleicheMetadaten(m.daten().metadaten, geoeffnet.metadaten))
        return false;
    for (int art = 0; art < aenderungsArten; ++art)
        if (art != int(AenderungsArt::ocr) && m.stand(AenderungsArt(art)) != 0)
            return false;
    return true;
}

// A protected file is written anew by every save, which moves every byte
// its signatures cover; with nothing to write, the save is the file as it
// was opened, protection and signatures untouched.
bool geschuetztWieGeoeffnet(const PdfBearbeitung& m) {
    const std::optional<KennwortSchutz>& schutz = m.daten().schutz;
    return schutz && schutz->datei && !schutz->datei->eignerErneuern && !m.quellen().isEmpty() && wieGeoeffnet(m);
}

}  // namespace

bool dokument_speichern::speichernHaengtAn(const PdfBearbeitung& m) {
    return anhaengenAn(m, m.eintraege(), {.anhaengen = true, .mitAnmerkungen = true, .mitAnhaengen = true}) != nullptr ||
           geschuetztWieGeoeffnet(m);
}

QList<int> UnlesbareSeiten::positionen() const {
    QList<int> alle;
    for (const Quelle& q : quellen)
        alle += q.positionen;
    std::sort(alle.begin(), alle.end());
    return alle;
}

QFuture<UnlesbareSeiten> dokument_speichern::unlesbareSeiten(const PdfBearbeitung& m) {
    // Each document of the list with its pages there: (index in the
    // document, position in the list).
    struct Dokument {
        qint64 handle = 0;
        QString name;
        QList<std::pair<int, int>> stellen;
    };
    QList<Dokument> dokumente;
    QHash<const QuellDokument*, qsizetype> nummer;
    const QList<SeitenEintragPtr>& liste = m.eintraege();
    for (int j = 0; j < liste.size(); ++j) {
        const QuellDokumentPtr& d = liste[j]->seite->dokument();
        auto it = nummer.constFind(d.get());
        if (it == nummer.constEnd()) {
            it = nummer.insert(d.get(), dokumente.size());
            dokumente.append({d->handle(), d->name().section(u':', 1), {}});
        }
        dokumente[*it].stellen.append({liste[j]->seite->nummer() - 1, j});
    }
    return EngineArbeiter::instanz().ausfuehren([dokumente] {
        const PdfiumBindungen& pd = pdfium::_pdfiumLaden();
        UnlesbareSeiten ergebnis;
        for (const Dokument& d : dokumente) {
            FPDF_DOCUMENT dokument = EngineArbeiter::dokument(d.handle);
            if (!dokument)
                continue;
            const QList<int> fehlend = fehlendeSeitenImHintergrund(dokument);
            if (fehlend.isEmpty())
                continue;
            const QSet<int> weg(fehlend.cbegin(), fehlend.cend());
            const int gezaehlt = pd.FPDF_GetPageCount(dokument);
            UnlesbareSeiten::Quelle q{d.name, gezaehlt, gezaehlt - int(fehlend.size()), {}};
            for (const auto& [index, position] : d.stellen)
                if (weg.contains(index))
                    q.positionen.append(position);
            if (!q.positionen.isEmpty())
                ergebnis.quellen.append(q);
        }
        return ergebnis;
    });
}

QStringList dokument_speichern::signaturNamen(const PdfBearbeitung& m) {
    // Signed when a signature dictionary stands among the file's objects:
    // a comment or a string that reads "/ByteRange" signs nothing. A file
    // whose bytes do not even hold the word has none to look for.
    const QList<QuellDokumentPtr>& quellen = m.quellen();
    if (quellen.isEmpty() || !quellen.first()->rohdaten() || !quellen.first()->rohdaten()->contains("/ByteRange") ||
        !signatur::schonSigniert(*quellen.first()->rohdaten()))
        return {};
    QStringList namen;
    for (const SeitenEintragPtr& e : *m.geoeffnet().seiten)
        for (const FormFeldZeiger& f : e->felder)
            if (f->typ == FeldTyp::unterschrift && !namen.contains(f->name))
                namen.append(f->name);
    if (namen.isEmpty())
        namen.append(sprache::tr("Signatur"));
    return namen;
}

void dokument_speichern::schutzSetzen(PdfBearbeitung& m, std::optional<KennwortSchutz> schutz) {
    const std::optional<KennwortSchutz>& aktuell = m.daten().schutz;
    if (schutz && aktuell && aktuell->datei) {
        // The same choice is no change: the file's own values stay, and with
        // them both of its passwords.
        if (schutz->gleicheWahl(*aktuell))
            return;
        // An empty open password where the file has its own (unknown or
        // empty) keeps that one: the file's values stay, the writer renews
        // only what the permissions password and the permissions hold.
        if (schutz->oeffnen.isEmpty() && aktuell->oeffnen.isEmpty() &&
            aktuell->datei->verfahren == DateiSicherheit::Verfahren::aes256 &&
            (aktuell->datei->r == 5 || aktuell->datei->r == 6)) {
            schutz->datei = aktuell->datei;
            schutz->datei->eignerErneuern = true;
        }
    }
    m.datenAendern(AenderungsArt::schutz, [&](DokumentDaten& d) { d.schutz = std::move(schutz); });
}

namespace {

// herkunft, with `lesbar` giving for a source the bytes to read it from in
// place of its own raw data.
Herkunft herkunftMit(const QList<QuellUrsprung>& seiten, const QMap<int, QList<PdfRechteck>>& geschwaerzt,
                     const QHash<const QuellDokument*, QByteArray>& lesbar);

// The opened protected file decrypted with its own file key, as the
// source its pages are read from: the copy the engine writes without the
// security holds every real at single precision already, so what a page
// gets back from it would stay rounded. Empty when the file is not
// protected, its key is not kept, or it cannot be read.
zukunft::Ablauf<QHash<const QuellDokument*, QByteArray>> lesbareQuellen(const PdfBearbeitung& m) {
    QHash<const QuellDokument*, QByteArray> lesbar;
    const std::optional<KennwortSchutz>& schutz = m.daten().schutz;
    if (!schutz || !schutz->datei || m.quellen().isEmpty())
        co_return lesbar;
    const QuellDokumentPtr geoeffnet = m.quellen().first();
    QFuture<QByteArray> dateiF = EngineArbeiter::instanz().ausfuehren(
        [h = geoeffnet->handle()] { return EngineArbeiter::quelle(h); });
    const QByteArray datei = co_await zukunft::warten(dateiF);
    if (datei.isEmpty())
        co_return lesbar;
    QFuture<std::optional<QByteArray>> kopieF =
        QtConcurrent::run([datei, werte = *schutz->datei]() -> std::optional<QByteArray> {
            try {
                return verschluesselung::lesbareKopie(datei, werte);
            } catch (const Fehler&) {
                return std::nullopt;
            }
        });
    if (std::optional<QByteArray> kopie = co_await zukunft::warten(kopieF))
        lesbar.insert(geoeffnet.get(), std::move(*kopie));
    co_return lesbar;
}

zukunft::Ablauf<SpeicherErgebnis> schreibenAblauf(PdfBearbeitung& m, QList<SeitenEintragPtr> eintraege,
                                                  SchreibAuftrag auftrag) {
    const QPointer<PdfBearbeitung> selbst(&m);
    // A page list taken while the file's annotations are still being read:
    // the write waits for the read and takes what it found.
    QFuture<void> gelesenF = pdf_bearbeitung::eingelesenAbwarten(m);
    co_await zukunft::warten(gelesenF);
    eintraege = m.vervollstaendigt(std::move(eintraege));
    if (eintraege.isEmpty())
        throw ArgumentFehler(QStringLiteral("Ein PDF braucht mindestens eine Seite"), QStringLiteral("eintraege"));
    const int n = static_cast<int>(eintraege.size());
    // The rewrites asked for; the page map of one not asked for stands
    // empty.
    using schreib_auftrag::finden;
    const QList<Umschreibung>& umschreibungen = auftrag.umschreibungen;
    const auto seitenKarte = [&umschreibungen]<typename T, typename K>(K T::*karte) {
        const T* u = finden<T>(umschreibungen);
        return u ? u->*karte : K{};
    };
    const auto objekte = seitenKarte(&umschreibung::Objekte::seiten);
    const auto* const ueberlagern = finden<umschreibung::Ueberlagern>(umschreibungen);
    const auto* const grau = finden<umschreibung::Graustufen>(umschreibungen);
    const auto* const einfaerben = finden<umschreibung::Einfaerben>(umschreibungen);
    const auto* const schriften = finden<umschreibung::Schriften>(umschreibungen);
    const auto* const optimieren = finden<umschreibung::Optimieren>(umschreibungen);
    const auto* const bild = finden<umschreibung::AlsBild>(umschreibungen);
    const auto* const schwaerzen = finden<umschreibung::Schwaerzen>(umschreibungen);
    const auto schwaerzung = seitenKarte(&umschreibung::Schwaerzen::flaechen);
    const auto zuschnitt = seitenKarte(&umschreibung::Zuschnitt::boxen);
    const auto groessen = seitenKarte(&umschreibung::Groesse::seiten);
    // A save that keeps the opened file's pages appends an update to its
    // bytes; every pass below then writes only what differs from the file
    // as it was opened, and leaves the rest of the file as it stands.
    const QuellDokumentPtr datei = anhaengenAn(m, eintraege, auftrag);
    const bool anhaengen = datei != nullptr;
    const QList<SeitenEintragPtr> geoeffnet = anhaengen ? *m.geoeffnet().seiten : QList<SeitenEintragPtr>{};
    const auto wieGeoeffnet = [&](auto feld) {
        for (int j = 0; j < n; ++j)
            if (!(eintraege[j].get()->*feld == geoeffnet[j].get()->*feld))
                return false;
        return true;
    };
    const bool zeichenSchreiben = auftrag.mitAnmerkungen && (!anhaengen || m.stand(AenderungsArt::lesezeichen) != 0);

    // The bookmark list may be read for the first time here, before the
    // document being written exists.
    LesezeichenZwischenstand::Ladung zeichen;
    if (zeichenSchreiben) {
        QFuture<LesezeichenZwischenstand::Ladung> zeichenF = lesezeichen_bearbeitung::zeichenHolen(m);
        zeichen = co_await zukunft::warten(zeichenF);
        if (!selbst)
            throw ZustandsFehler(QStringLiteral("Dokument ist geschlossen"));
    }

    // In an update, only the pages whose own annotations are written again
    // lose the ones the file holds, and with them the file's own replies.
    const auto wirdBereinigt = [&](int j) {
        return anhaengen && j >= 0 && j < n && m.geoeffnet().bereinigteSeiten.contains(j) &&
               eintraege[j]->anmerkungen != geoeffnet[j]->anmerkungen;
    };

    // ---- Per-page maps, keyed by position ----
    QMap<int, QList<AnmerkungPtr>> eigene;
    QMap<int, QList<OcrZeile>> erkannt;
    QMap<int, QList<SeitenTextPtr>> seitenTexte;
    QMap<int, QList<TextAenderungPtr>> texte;
    QMap<int, QList<QPair<SeitenZusatz, QString>>> zusaetze;
    QMap<int, QList<FremdeAnmerkungPtr>> fremde;
    QMap<int, QList<QPair<QString, FormFeldZeiger>>> neueFelder;
    QMap<QString, FormFeldZeiger> neueNachId;
    QList<FormFeldZeiger> alleFelder;
    for (int j = 0; j < n; ++j) {
        const SeitenEintrag& e = *eintraege[j];
        // In an update, a page whose own annotations stand as opened keeps
        // them as the file holds them: nothing of it is written again.
        if (auftrag.mitAnmerkungen && !(anhaengen && e.anmerkungen == geoeffnet[j]->anmerkungen)) {
            QList<AnmerkungPtr> ohneSchwaerzung;
            for (const AnmerkungPtr& a : e.anmerkungen)
                if (a->art != AnmerkungsArt::schwaerzung)
                    ohneSchwaerzung.append(a);
            if (!ohneSchwaerzung.isEmpty())
                eigene.insert(j, ohneSchwaerzung);
        }
        if (e.ocr && !e.ocr->isEmpty())
            erkannt.insert(j, *e.ocr);
        if (!e.seitenTexte.isEmpty())
            seitenTexte.insert(j, e.seitenTexte);
        if (!e.texte.isEmpty())
            texte.insert(j, e.texte);
        if (!e.zusaetze.isEmpty()) {
            QList<QPair<SeitenZusatz, QString>> paare;
            for (const SeitenZusatz& z : e.zusaetze)
                paare.append({z, z.fuerSeite(m.name(), j + 1, n)});
            zusaetze.insert(j, paare);
        }
        // Own replies to other programs' comments stand in an updated file
        // as it was opened, unless the page loses them with its own
        // annotations; every other write has them only from the model.
        const bool antwortenFehlen = !anhaengen || wirdBereinigt(j);
        if (std::any_of(e.fremde.begin(), e.fremde.end(), [antwortenFehlen](const FremdeAnmerkungPtr& f) {
                return f->entfernt || f->textGeaendert || f->statusGeaendert || f->antwortenGeaendert ||
                       (antwortenFehlen && !f->eigeneAntworten.isEmpty());
            }))
            fremde.insert(j, e.fremde);
        alleFelder += e.felder;
    }
    // A locked form (a field tree the engine's form filling is kept from)
    // gives the model no field, yet a rewrite copies its widgets with the
    // pages: without the form passes no form of the new file names them,
    // and every field is gone. They run for it as for fields the model holds.
    bool gesperrteFelder = false;
    if (auftrag.mitAnmerkungen && !anhaengen && alleFelder.isEmpty()) {
        QSet<qint64> handles;
        for (const SeitenEintragPtr& e : std::as_const(eintraege))
            handles.insert(e->seite->dokument()->handle());
        QFuture<bool> gesperrtF = EngineArbeiter::instanz().ausfuehren([handles] {
            return std::any_of(handles.cbegin(), handles.cend(),
                               [](qint64 h) { return EngineArbeiter::formularGesperrt(h); });
        });
        gesperrteFelder = co_await zukunft::warten(gesperrtF);
        if (!selbst)
            throw ZustandsFehler(QStringLiteral("Dokument ist geschlossen"));
    }
    const bool formulare =
        (auftrag.mitAnmerkungen || auftrag.mitFormular) && (!alleFelder.isEmpty() || gesperrteFelder) &&
        (!anhaengen || !wieGeoeffnet(&SeitenEintrag::felder) || m.stand(AenderungsArt::skripte) != 0);

    // ---- Form inputs ----
    QMap<QString, QString> barcodeBilder, barcodeMarken, bildWerte, schalterWerte;
    QMap<QString, FeldWert> feldWerte;
    if (formulare) {
        for (const FormFeldZeiger& f : std::as_const(alleFelder))
            if (f->typ == FeldTyp::barcode)
                barcodeBilder.insert(f->name, barcode_bild::barcodeFeldBild(alleFelder, f));
        for (int j = 0; j < n; ++j) {
            const QList<FormFeldZeiger>& felder = eintraege[j]->felder;
            for (int k = 0; k < felder.size(); ++k) {
                if (!felder[k]->neuAngelegt)
                    continue;
                FormFeldZeiger feld = felder[k];
                if (feld->typ == FeldTyp::barcode)
                    feld = feld->kopie({.wert = barcodeBilder.value(feld->name)});
                const QString id = QStringLiteral("f%1x%2").arg(j).arg(k);
                neueFelder[j].append({id, feld});
                neueNachId.insert(id, feld);
            }
        }
        for (const FormFeldZeiger& f : std::as_const(alleFelder)) {
            // A read-only field limits typing, not an imported or computed
            // value: what the window shows is what is written.
            const bool geaendert = f->geaendert();
            if (geaendert && !f->neuAngelegt && istSchalter(f->typ)) {
                schalterWerte.insert(f->name, f->wert);
                // In an update the engine switches the button itself: the
                // file's widgets may lack the appearances that the own pass
                // reads the on state from.
                if (anhaengen)
                    feldWerte.insert(f->name, {f->typ, f->wert});
            }
            if (geaendert && !f->neuAngelegt && f->typ == FeldTyp::bild)
                bildWerte.insert(f->name, f->wert);
            if (geaendert && (f->typ == FeldTyp::text || f->typ == FeldTyp::datum || f->typ == FeldTyp::menue ||
                              f->typ == FeldTyp::liste))
                feldWerte.insert(f->name, {f->typ, f->wert});
        }
        for (const FormFeldZeiger& f : std::as_const(alleFelder))
            if (f->typ == FeldTyp::barcode && !f->neuAngelegt) {
                bildWerte.insert(f->name, barcodeBilder.value(f->name));
                barcodeMarken.insert(f->name, formular::barcodeMarke(*f));
            }
    }

    // ---- Inputs of the own passes ----
    QMap<QString, QByteArray> toene;
    for (auto it = eigene.cbegin(); it != eigene.cend(); ++it)
        for (int k = 0; k < it.value().size(); ++k) {
            const AnmerkungPtr& a = it.value()[k];
            if (a->art == AnmerkungsArt::ton && a->datei)
                toene.insert(QStringLiteral("t%1x%2").arg(it.key()).arg(k), *a->datei);
        }
    const QList<LesezeichenEintrag> zeichenEintraege =
        zeichenSchreiben ? lesezeichen_bearbeitung::zeichenEintraege(zeichen.liste, eintraege)
                         : QList<LesezeichenEintrag>{};
    QMap<int, QList<Messbereich>> massstaebe;
    for (int j = 0; j < n && !(anhaengen && wieGeoeffnet(&SeitenEintrag::messbereiche)); ++j) {
        QList<Messbereich> bereiche = eintraege[j]->messbereiche;
        if (bereiche.isEmpty())
            continue;
        for (Messbereich& b : bereiche) {
            if (zuschnitt.contains(j))
                b = b.verschoben(-zuschnitt.value(j).links, -zuschnitt.value(j).unten);
            else if (groessen.contains(j))
                b = b.transformiert(groessen.value(j).faktor, groessen.value(j).dx, groessen.value(j).dy);
        }
        massstaebe.insert(j, bereiche);
    }
    QList<std::optional<QString>> beschriftungen;
    for (const SeitenEintragPtr& e : eintraege)
        beschriftungen.append(e->beschriftung);
    // Labels set back to the plain page numbers give no ranges: an update
    // then takes the file's label tree out of the catalog.
    const bool beschriftungenSchreiben = !(anhaengen && wieGeoeffnet(&SeitenEintrag::beschriftung));
    const QList<BeschriftungsBereich> bereiche =
        beschriftungenSchreiben ? seitenbeschriftung::bereicheAus(beschriftungen) : QList<BeschriftungsBereich>{};
    const DokumentDaten& dokumentDaten = m.daten();
    const bool metadatenSchreiben = !anhaengen || dokumentDaten.infoBereinigt ||
                                    !pdf_bearbeitung::gleicheMetadaten(dokumentDaten.metadaten, m.geoeffnet().metadaten);
    const Metadaten metadaten = dokumentDaten.metadaten;
    // The opened file's document information holds entries the model does
    // not read (a producer's own keys, /GTS_PDFXVersion …): a new
    // dictionary keeps them unless the clean-up removed the information.
    std::optional<QByteArray> infoQuelle;
    if (metadatenSchreiben && !dokumentDaten.infoBereinigt && !m.quellen().isEmpty())
        infoQuelle = dokument_laden::rohdaten(*m.quellen().first());
    // An order taken away in this session leaves the pages as one set
    // would; none never set leaves the file's own order alone.
    const std::optional<QString> tabReihenfolge =
        dokumentDaten.tabReihenfolge ? dokumentDaten.tabReihenfolge
        : m.stand(AenderungsArt::tabReihenfolge) != 0 ? std::optional<QString>(QString())
                                                      : std::nullopt;
    const std::optional<Seitenuebergang> uebergang = dokumentDaten.seitenuebergang;
    const Lesehilfe lesehilfe = dokumentDaten.lesehilfe;
    const bool beschreibungen = dokumentDaten.feldBeschreibungenErgaenzen;
    const FormularSkripte skripte{dokumentDaten.skripte, formular_bearbeitung::rechenfolge(m)};
    QList<AnhangPtr> anhaenge;
    // The file's own embedded files stay as they are until the user
    // changes the list; then the model's list takes their place.
    const bool anhaengeErsetzen = anhaengen && auftrag.mitAnhaengen && m.stand(AenderungsArt::anhaenge) != 0;
    if (auftrag.mitAnhaengen && (!anhaengen || anhaengeErsetzen))
        for (const AnhangPtr& a : std::as_const(dokumentDaten.anhaenge))
            if (!a->seite)
                anhaenge.append(a);

    // Pages written anew get back from their sources what the engine
    // changed only in form (the digits of numbers, shared resources); a
    // page this write redacts is left as the engine writes it.
    std::optional<Herkunft> wieGelesenAus;
    if (auftrag.mitAnmerkungen && !anhaengen) {
        QList<QuellUrsprung> urspruenge;
        for (const SeitenEintragPtr& e : std::as_const(eintraege))
            urspruenge.append(m.ursprung(*e->seite));
        QFuture<QHash<const QuellDokument*, QByteArray>> lesbarF = lesbareQuellen(m);
        const QHash<const QuellDokument*, QByteArray> lesbar = co_await zukunft::warten(lesbarF);
        if (!selbst)
            throw ZustandsFehler(QStringLiteral("Dokument ist geschlossen"));
        wieGelesenAus = herkunftMit(urspruenge, schwaerzung, lesbar);
    }

    // ---- Steps 1 and 2: the new engine document with the entries' pages ----
    QList<SeitenQuelle> seiten;
    seiten.reserve(n);
    // A page written more than once (a duplicate, the tiles of a split)
    // brings the same widgets to every copy, while a field of the file
    // belongs to the copies whose entry holds it: on the others its widget
    // goes. Widgets the model does not know (fields without a name) stay.
    using SeitenSchluessel = std::pair<qint64, int>;
    const auto schluessel = [](const SeitenEintragPtr& e) {
        return SeitenSchluessel{e->seite->dokument()->handle(), e->seite->nummer() - 1};
    };
    QHash<SeitenSchluessel, int> vorkommen;
    QHash<SeitenSchluessel, QList<PdfRechteck>> felderDerSeite;
    for (const SeitenEintragPtr& e : eintraege) {
        ++vorkommen[schluessel(e)];
        for (const FormFeldZeiger& f : e->felder)
            if (!f->neuAngelegt)
                felderDerSeite[schluessel(e)].append(f->rechteck);
    }
    for (const SeitenEintragPtr& e : eintraege) {
        const QuellSeitePtr& s = e->seite;
        const int dateiDrehung = s->dokument()->masse().value(s->nummer() - 1).drehung;
        QList<PdfRechteck> fremd;
        if (vorkommen.value(schluessel(e)) > 1)
            for (const PdfRechteck& r : felderDerSeite.value(schluessel(e)))
                if (std::none_of(e->felder.cbegin(), e->felder.cend(), [&](const FormFeldZeiger& f) {
                        return !f->neuAngelegt && gleicheLage(f->rechteck, r);
                    }))
                    fremd.append(r);
        seiten.append({s->dokument()->handle(), s->nummer() - 1, s->drehung(), dateiDrehung, fremd});
    }
    QList<int> bereinigt;
    if (anhaengen) {
        for (const int j : m.geoeffnet().bereinigteSeiten)
            if (wirdBereinigt(j))
                bereinigt.append(j);
        std::sort(bereinigt.begin(), bereinigt.end());
    }
    const QByteArray dateiBytes = anhaengen ? *datei->rohdaten() : QByteArray();
    // The opened file's cross-reference data is read once, while the engine
    // opens it, and serves every check and pass of the update. A file
    // without any has none to read: the engine's update names all its
    // objects, and the passes and checks read the file whole.
    QFuture<std::shared_ptr<const PdfRoh>> basisF;
    if (anhaengen && !m.geoeffnet().ohneQuerverweise)
        basisF = QtConcurrent::run([dateiBytes] { return std::make_shared<const PdfRoh>(dateiBytes); });
    else if (anhaengen)
        basisF = QtFuture::makeReadyFuture(std::shared_ptr<const PdfRoh>());
    QFuture<qint64> neuF = EngineArbeiter::instanz().ausfuehren([seiten, anhaengen, dateiBytes, bereinigt] {
        return anhaengen ? angehaengtesDokumentImHintergrund(dateiBytes, bereinigt, seiten)
                         : neuesDokumentImHintergrund(seiten);
    });
    qint64 handle = co_await zukunft::warten(neuF);

    auto stand = std::make_shared<SpeicherStand>();
    const auto lauf = [stand](const QString& name, bool tolerant, auto f) {
        return speicher_durchgang::eigenerDurchgang(stand, name, tolerant, std::move(f));
    };
    // Closed as soon as nothing needs it any more.
    std::optional<QFuture<void>> geschlossen;
    std::exception_ptr fehler;
    try {
        QList<int> allePositionen;
        for (int j = 0; j < n; ++j)
            allePositionen.append(j);
        // ---- Step 5: engine passes, in their order ----
        if (!objekte.isEmpty()) {
            QFuture<void> f = anmerkungen_schreiben::objekteAendernInDokument(handle, objekte);
            co_await zukunft::warten(f);
        }
        if (anhaengeErsetzen) {
            QFuture<void> f = EngineArbeiter::instanz().mitDokument(handle, anhaengeLeerenImHintergrund);
            co_await zukunft::warten(f);
        }
        if (!anhaenge.isEmpty()) {
            QFuture<void> f = anmerkungen_schreiben::anhaengeInDokument(handle, anhaenge);
            co_await zukunft::warten(f);
        }
        if (!fremde.isEmpty()) {
            QFuture<void> f = anmerkungen_schreiben::fremdeInDokument(handle, fremde, auftrag.mitAnmerkungen);
            co_await zukunft::warten(f);
        }
        if (!seitenTexte.isEmpty()) {
            QFuture<QList<TextErgebnis>> f = anmerkungen_schreiben::seitenTexteInDokument(handle, seitenTexte);
            const QList<TextErgebnis> ohne = co_await zukunft::warten(f);
            // Characters no installed font has are left out of new page
            // texts: the save names them as it does for changed text.
            zeichenNennen(stand->ohneZeichen, ohne);
        }
        if (!texte.isEmpty()) {
            // The pages keep the bytes of their own content streams unless a
            // later engine pass reads or writes their content again (the
            // objects pass ran before).
            QList<Umschreibung> spaetere;
            for (const Umschreibung& u : umschreibungen)
                if (!std::holds_alternative<umschreibung::Objekte>(u))
                    spaetere.append(u);
            const bool bewahren =
                zusaetze.isEmpty() && erkannt.isEmpty() && !schreib_auftrag::schreibtInhaltUm(spaetere);
            QFuture<QList<TextErgebnis>> f = anmerkungen_schreiben::textAenderungenInDokument(handle, texte, bewahren);
            const QList<TextErgebnis> ergebnisse = co_await zukunft::warten(f);
            QList<int> fehlend;
            for (const TextErgebnis& e : ergebnisse)
                if (!e.gefunden() && !fehlend.contains(e.seite))
                    fehlend.append(e.seite);
            std::sort(fehlend.begin(), fehlend.end());
            if (!fehlend.isEmpty()) {
                // The file keeps the old text there: the save names the
                // pages, and the document stays unsaved for them.
                QStringList nummern;
                for (int s : std::as_const(fehlend))
                    nummern << QString::number(s + 1);
                stand->uebersprungen.append(sprache::trn("Textänderung auf Seite {0}|Textänderungen auf den Seiten {0}",
                                                         fehlend.size(), {nummern.join(QStringLiteral(", "))}));
                if (selbst)
                    emit selbst->textNichtGefunden(fehlend);
            }
            // Characters no font has are left out of the new text: the save
            // names them with the page and the font the rest was set in.
            zeichenNennen(stand->ohneZeichen, ergebnisse);
        }
        if (!zusaetze.isEmpty()) {
            QFuture<QList<TextErgebnis>> f = anmerkungen_schreiben::zusaetzeInDokument(handle, zusaetze, auftrag.schrift);
            const QList<TextErgebnis> ohne = co_await zukunft::warten(f);
            zeichenNennen(stand->ohneZeichen, ohne);
        }
        if (!erkannt.isEmpty()) {
            QFuture<QList<TextErgebnis>> f = anmerkungen_schreiben::textebeneInDokument(handle, erkannt, auftrag.schrift);
            const QList<TextErgebnis> ohne = co_await zukunft::warten(f);
            zeichenNennen(stand->ohneZeichen, ohne);
        }
        if (ueberlagern) {
            QFuture<void> f = anmerkungen_schreiben::ueberlagernInDokument(handle, ueberlagern->ueberlagerung);
            co_await zukunft::warten(f);
        }
        // Image data a pass replaced stays in the engine's object table and
        // would be written with the file, unreferenced.
        bool bilderErsetzt = false;
        // Forms that hold text get their colours in an own pass after the
        // encoding; the count is reported once that has run.
        std::optional<anmerkungen_schreiben::FarbErgebnis> grauGezaehlt, einfaerbGezaehlt;
        if (grau) {
            QFuture<anmerkungen_schreiben::FarbErgebnis> f =
                anmerkungen_schreiben::farbenInDokument(handle, allePositionen, std::nullopt);
            grauGezaehlt = co_await zukunft::warten(f);
            bilderErsetzt = bilderErsetzt || grauGezaehlt->zaehlung.bilder > 0;
        }
        if (einfaerben) {
            QFuture<anmerkungen_schreiben::FarbErgebnis> f =
                anmerkungen_schreiben::farbenInDokument(handle, allePositionen, einfaerben->einfaerbung);
            einfaerbGezaehlt = co_await zukunft::warten(f);
            bilderErsetzt = bilderErsetzt || einfaerbGezaehlt->zaehlung.bilder > 0;
        }
        // The font replacement runs only when its result is asked for.
        if (schriften && !schriften->ziele.isEmpty() && schriften->gezaehlt) {
            QFuture<SchriftErsetzung> f = anmerkungen_schreiben::schriftenErsetzenInDokument(handle, schriften->ziele);
            const SchriftErsetzung ersetzt = co_await zukunft::warten(f);
            melden(schriften->gezaehlt, ersetzt);
        }
        if (optimieren) {
            QFuture<OptimierungsErgebnis> f =
                anmerkungen_schreiben::bilderOptimierenInDokument(handle, allePositionen, optimieren->optionen);
            const OptimierungsErgebnis optimiert = co_await zukunft::warten(f);
            bilderErsetzt = bilderErsetzt || optimiert.bilder > 0;
            melden(optimieren->gezaehlt, optimiert);
        }
        if (bild) {
            QFuture<int> f = anmerkungen_schreiben::seitenAlsBildInDokument(handle, allePositionen, bild->dpi);
            const int alsBild = co_await zukunft::warten(f);
            bilderErsetzt = bilderErsetzt || alsBild > 0;
            melden(bild->gezaehlt, alsBild);
        }
        // Pages with clipping text the engine wrote anew get their clips
        // back after the encoding.
        QList<int> textSchnitt;
        if (bilderErsetzt && schwaerzung.isEmpty()) {
            QFuture<QList<int>> markiert = schnittSeitenNehmen(handle);
            seitenDazu(textSchnitt, co_await zukunft::warten(markiert));
            // A fresh document of what the pages reference leaves the old
            // image data behind (the redaction below makes its own).
            QFuture<qint64> f = EngineArbeiter::instanz().mitDokument(handle, [](FPDF_DOCUMENT d) {
                return EngineArbeiter::dokumentAufnehmen(anmerkungen_schreiben::_nurErreichbares(d, {}));
            });
            const qint64 frisch = co_await zukunft::warten(f);
            QFuture<void> getauscht = dokumentTauschen(handle, frisch, anhaenge).future();
            handle = frisch;
            co_await zukunft::warten(getauscht);
        }
        if (!schwaerzung.isEmpty()) {
            QFuture<QList<int>> markiert = schnittSeitenNehmen(handle);
            seitenDazu(textSchnitt, co_await zukunft::warten(markiert));
            // What the cut removed would still sit in the engine's object
            // table (the old content streams, image data, annotations) and
            // be written with the file: the pass hands back a fresh
            // document that holds only what the pages still reference.
            QFuture<std::pair<SchwaerzZaehlung, qint64>> f =
                anmerkungen_schreiben::schwaerzenVektorInDokument(handle, schwaerzung, schwaerzen->anmerkungenBehalten);
            const auto [gezaehlt, frisch] = co_await zukunft::warten(f);
            melden(schwaerzen->rest, gezaehlt.verbliebenGesamt());
            melden(schwaerzen->alsBild, gezaehlt.alsBild);
            QFuture<void> getauscht = dokumentTauschen(handle, frisch, anhaenge).future();
            handle = frisch;
            co_await zukunft::warten(getauscht);
        }
        if (!eigene.isEmpty()) {
            QFuture<QList<TextErgebnis>> f = anmerkungen_schreiben::anmerkungenInDokument(handle, eigene, auftrag.schrift);
            const QList<TextErgebnis> ohne = co_await zukunft::warten(f);
            zeichenNennen(stand->ohneZeichen, ohne);
        }
        if (formulare) {
            QFuture<bool> f = anmerkungen_schreiben::formularVorbereiten(handle, neueFelder);
            co_await zukunft::warten(f);
        }
        if (!zuschnitt.isEmpty()) {
            QFuture<void> f = anmerkungen_schreiben::zuschnittInDokument(handle, zuschnitt);
            co_await zukunft::warten(f);
        }
        if (!groessen.isEmpty()) {
            QFuture<void> f = anmerkungen_schreiben::groesseInDokument(handle, groessen);
            co_await zukunft::warten(f);
        }

        {
            QFuture<QList<int>> markiert = schnittSeitenNehmen(handle);
            seitenDazu(textSchnitt, co_await zukunft::warten(markiert));
            std::sort(textSchnitt.begin(), textSchnitt.end());
        }

        // ---- Step 6: encoding, without any security, so that the own
        // writer can append to it; a protected document is encrypted last.
        // The bytes come through a holder of their own, not as the future's
        // result: a share kept in its result store would make the first
        // update appended to them copy the whole file.
        const auto kodiertHalter = std::make_shared<QByteArray>();
        QFuture<void> kodiert = EngineArbeiter::instanz().mitDokument(
            handle, [anhaengen, vorne = dateiBytes, kodiertHalter](FPDF_DOCUMENT d) {
                *kodiertHalter = anhaengen ? ansicht_engine::inkrementellSpeichern(d, vorne)
                                           : ansicht_engine::ohneSchutzSpeichern(d);
            });
        co_await zukunft::warten(kodiert);
        stand->daten = std::move(*kodiertHalter);
        const qsizetype vonDerEngine = stand->daten.size();
        // Nothing below needs the engine document: it closes while the own
        // passes run.
        geschlossen = EngineArbeiter::instanz().dokumentSchliessen(handle);
        if (anhaengen) {
            stand->daten = pdf_nachtrag::querverweisAlsTabelle(std::move(stand->daten), dateiBytes.size());
            stand->basis = co_await zukunft::warten(basisF);
            // A page object the page tree names twice turns on both pages:
            // a turned one must become a page of its own, which only pages
            // written anew are.
            if (stand->basis && std::any_of(seiten.cbegin(), seiten.cend(), [](const SeitenQuelle& s) {
                    return s.drehung != s.dateiDrehung;
                })) {
                // The walk names a page object as often as the tree lists
                // it; one named twice stands for several pages.
                const QList<qint64> objekte = pdf_nachtrag::seitenObjekte(*stand->basis);
                if (objekte.size() != seiten.size() || QSet<qint64>(objekte.begin(), objekte.end()).size() != objekte.size())
                    throw FormatFehler(QStringLiteral("Gedrehte Seite teilt ihr Objekt mit einer anderen"));
            }
            // The engine writes references by number only: objects the file
            // holds at another generation get theirs back.
            if (stand->basis)
                stand->daten = pdf_nachtrag::generationenUebernehmen(std::move(stand->daten), *stand->basis);
            // The engine numbers its new objects from the file's /Size on,
            // also where a reference of the file claims the number.
            stand->daten = pdf_nachtrag::verwaisteNummernMeiden(std::move(stand->daten), stand->basis);
        }
        // The engine's copy of the file was compared as it wrote it, and
        // both rewrites above change only what follows the file.
        speicher_durchgang::endePruefen(dateiBytes.size(), stand->daten, anhaengen, stand->basis);
        if (wieGelesenAus) {
            // The bytes go to the worker and back through a holder of their
            // own, so that no second share of them stays behind.
            const auto halter = std::make_shared<QByteArray>(std::move(stand->daten));
            QFuture<bool> f = QtConcurrent::run([halter, h = *std::exchange(wieGelesenAus, std::nullopt)] {
                try {
                    QByteArray neu = wie_gelesen::wieGelesen(*halter, h.seiten, h.quellen);
                    speicher_durchgang::endePruefen(0, neu, false);
                    *halter = std::move(neu);
                    return true;
                } catch (const Fehler&) {
                    return false;
                }
            });
            const bool gelungen = co_await zukunft::warten(f);
            stand->daten = std::move(*halter);
            if (!gelungen)
                stand->uebersprungen.append(durchgangName(18));
        }
        if (anhaengen && stand->basis) {
            // The engine writes again whatever it loaded for the pages it
            // touched (their fonts, font programs and content), as it read
            // it. No pass of an update changes page content: the file's own
            // streams stay, and so does every object the engine wrote as it
            // was. Form filling may change the streams of its widgets; then
            // only the pages' content streams stay.
            QFuture<QByteArray> bereinigtF = QtConcurrent::run(
                [daten = std::move(stand->daten), basis = stand->basis, formulare]() mutable {
                    QSet<qint64> inhalte;
                    if (formulare)
                        inhalte = seitenInhalte(*basis);
                    return pdf_nachtrag::nachtraegeZusammenfassen(
                        std::move(daten), basis,
                        [formulare, inhalte](qint64 nummer, bool strom) {
                            return strom && (!formulare || inhalte.contains(nummer));
                        });
                });
            stand->daten = co_await zukunft::warten(bereinigtF);
        }

        // ---- Step 7: own incremental passes, in their order. They are
        // listed first and then run one by one, so that no temporary of a
        // pass lives inside an await.
        QList<Schritt> schritte;
        if (!textSchnitt.isEmpty())
            schritte.append({sprache::tr("Beschnitt durch Text"), true, {}, [textSchnitt](const PdfRoh& r) {
                                 return text_schnitt::schnitteSetzen(r, textSchnitt);
                             }});
        // Text in fonts of one base name gets its own font again before any
        // other pass reads the pages; a save that cannot do that fails. It
        // was marked on every page whose old content the engine wrote again:
        // changed text, moved or deleted objects, something put behind the
        // content, optimised images.
        QSet<int> neuGeschrieben(texte.keyBegin(), texte.keyEnd());
        neuGeschrieben.unite(QSet<int>(objekte.keyBegin(), objekte.keyEnd()));
        for (auto it = zusaetze.cbegin(); it != zusaetze.cend(); ++it)
            if (std::any_of(it->cbegin(), it->cend(), [](const auto& z) { return z.first.lage == ZusatzLage::hintergrund; }))
                neuGeschrieben.insert(it.key());
        if (ueberlagern && !ueberlagern->ueberlagerung.vorne)
            neuGeschrieben.unite(QSet<int>(ueberlagern->ueberlagerung.seiten.keyBegin(),
                                           ueberlagern->ueberlagerung.seiten.keyEnd()));
        if (optimieren)
            neuGeschrieben.unite(QSet<int>(allePositionen.cbegin(), allePositionen.cend()));
        if (!neuGeschrieben.isEmpty()) {
            QList<int> seiten(neuGeschrieben.cbegin(), neuGeschrieben.cend());
            std::sort(seiten.begin(), seiten.end());
            schritte.append({sprache::tr("Schriften des Seitentexts"), false, {}, [seiten](const PdfRoh& r) {
                                 return gleichnamige_schriften::trennen(r, seiten);
                             }});
        }
        const auto formenSchritt = [](formen_farben::Abbildung farbe, formen_farben::Bilder bilder,
                                      QList<int> seiten, std::shared_ptr<int> uebrig, std::shared_ptr<int> ersetzt) {
            return Schritt{sprache::tr("Farben in Formularobjekten"), true, {},
                           [farbe = std::move(farbe), bilder, seiten, uebrig, ersetzt](const PdfRoh& r) {
                               formen_farben::FormErgebnis e = formen_farben::formenUmfaerben(r, farbe, bilder, seiten);
                               *uebrig = e.uebersprungen;
                               *ersetzt = e.bilder;
                               return std::move(e.nachtrag);
                           }};
        };
        const auto grauFormen = std::make_shared<int>(0), einfaerbFormen = std::make_shared<int>(0);
        const auto grauBilder = std::make_shared<int>(0), einfaerbBilder = std::make_shared<int>(0);
        if (grauGezaehlt)
            schritte.append(formenSchritt(anmerkungen_schreiben::_grauAbbildung(), formen_farben::Bilder::bunte,
                                          grauGezaehlt->selbst, grauFormen, grauBilder));
        if (einfaerbGezaehlt)
            schritte.append(formenSchritt(anmerkungen_schreiben::_einfaerbAbbildung(einfaerben->einfaerbung),
                                          einfaerben->einfaerbung.bilder ? formen_farben::Bilder::alle
                                                                         : formen_farben::Bilder::keine,
                                          einfaerbGezaehlt->selbst, einfaerbFormen, einfaerbBilder));
        if (einfaerben && (einfaerben->einfaerbung.hintergrund & 0xFFFFFF) != 0xFFFFFF) {
            QMap<int, quint32> farben;
            for (int j = 0; j < n; ++j)
                farben.insert(j, einfaerben->einfaerbung.hintergrund & 0xFFFFFF);
            schritte.append({durchgangName(1), true, [farben, n](const QByteArray& d) {
                                 return dokument_werkzeuge::papierUnterlegen(d, farben, n);
                             }});
        }
        // Pages written into their node get a number first: the passes after
        // name pages by it.
        schritte.append({sprache::tr("Seitenbaum"), true, {}, [](const PdfRoh& r) { return pdf_nachtrag::seitenIndirekt(r); }});
        schritte.append({durchgangName(2), true, {}, [](const PdfRoh& r) { return anmerkungen_nachtrag::annotationenIndirekt(r); }});
        schritte.append({durchgangName(3), true, {}, [](const PdfRoh& r) { return anmerkungen_nachtrag::korrekturenSchreiben(r); }});
        if (!groessen.isEmpty())
            schritte.append({durchgangName(2), true, [](const QByteArray& d) { return anmerkungen_nachtrag::markupGeometrie(d); }});
        if (!toene.isEmpty())
            schritte.append({durchgangName(4), true, [toene](const QByteArray& d) { return ton::tonNachtrag(d, toene); }});
        // Widgets on pages copied from a file still name their parent fields
        // by the numbers of that file: the parents come along first.
        if (!anhaengen && (auftrag.mitAnmerkungen || auftrag.mitFormular)) {
            // The widgets are those of the written pages' own documents. A
            // redacted page is no exception: the widgets beside its areas
            // stay in their fields, and only fields with a widget left come
            // along; pop-ups beside the areas keep their annotations.
            // A page written anew (redacted) and the file it came from hold
            // copies of one form: they share a stamm.
            QList<QuellUrsprung> seiten;
            QList<int> staemme;
            QHash<const QuellDokument*, int> stammNummern;
            for (const SeitenEintragPtr& e : std::as_const(eintraege)) {
                seiten.append({e->seite->dokument(), e->seite->nummer()});
                const QuellDokument* stamm = m.ursprung(*e->seite).dokument.get();
                staemme.append(*stammNummern.insert(stamm, stammNummern.value(stamm, int(stammNummern.size()))));
            }
            const Herkunft h = dokument_speichern::herkunft(seiten, {});
            QList<std::optional<formular_nachtrag::SeitenUrsprung>> ursprung;
            for (qsizetype j = 0; j < h.seiten.size(); ++j) {
                const auto& s = h.seiten[j];
                ursprung.append(s ? std::optional<formular_nachtrag::SeitenUrsprung>({s->quelle, s->seite, staemme[j]})
                                  : std::nullopt);
            }
            schritte.append({sprache::tr("Formularfelder"), true, [ursprung, q = h.quellen](const QByteArray& d) {
                                 return formular_nachtrag::feldElternUebernehmen(d, ursprung, q);
                             }});
            // Pop-ups likewise still name their annotations by those numbers.
            schritte.append({durchgangName(2), true, [ursprung, q = h.quellen](const QByteArray& d) {
                                 return anmerkungen_nachtrag::popupElternUebernehmen(d, ursprung, q);
                             }});
        }
        if (formulare) {
            // The existing fields whose value the save sets.
            QSet<QString> gesetzt;
            QMap<QString, QString> textWerte;
            for (auto it = feldWerte.cbegin(); it != feldWerte.cend(); ++it) {
                gesetzt.insert(it.key());
                if (!istSchalter(it->typ))
                    textWerte.insert(it.key(), it->wert);
            }
            for (const QString& name : schalterWerte.keys())
                gesetzt.insert(name);
            // Fields and their values end the save on any failure: a form
            // saved without them would lose what the user filled in.
            schritte.append({sprache::tr("Formularfelder"), false,
                             [neueNachId, barcodeMarken, bildWerte, schalterWerte, gesetzt, textWerte,
                              anhaengen](const QByteArray& d) {
                                 return formular_nachtrag::acroFormSchreiben(d, neueNachId, barcodeMarken, bildWerte,
                                                                        schalterWerte, gesetzt, textWerte, anhaengen);
                             }});
        }
        {
            QFuture<void> gelaufen = schritteLaufen(stand, schritte);
            co_await zukunft::warten(gelaufen);
        }
        schritte.clear();
        using FarbRueckruf = std::function<void(const BildZaehlung&)>;
        for (auto [gezaehlt, formen, bilder, rueckruf] :
             {std::tuple{grauGezaehlt, grauFormen, grauBilder, grau ? grau->gezaehlt : FarbRueckruf{}},
              std::tuple{einfaerbGezaehlt, einfaerbFormen, einfaerbBilder,
                         einfaerben ? einfaerben->gezaehlt : FarbRueckruf{}}})
            if (gezaehlt) {
                gezaehlt->zaehlung.uebersprungen += *formen;
                gezaehlt->zaehlung.bilder += *bilder;
                melden(rueckruf, gezaehlt->zaehlung);
            }

        if (formulare && !feldWerte.isEmpty()) {
            QFuture<QByteArray> gefuellt = anmerkungen_schreiben::formularAusfuellen(stand->daten, feldWerte, anhaengen);
            QByteArray neu = co_await zukunft::warten(gefuellt);
            if (anhaengen) {
                neu = pdf_nachtrag::querverweisAlsTabelle(std::move(neu), stand->daten.size());
                const auto vorher = std::make_shared<const PdfRoh>(stand->daten, stand->basis);
                neu = pdf_nachtrag::generationenUebernehmen(std::move(neu), *vorher);
                neu = pdf_nachtrag::verwaisteNummernMeiden(std::move(neu), vorher);
            }
            speicher_durchgang::ergebnisPruefen(anhaengen ? stand->daten : QByteArray(), neu, anhaengen, stand->basis);
            stand->daten = std::move(neu);
        }
        if (formulare && (!anhaengen || m.stand(AenderungsArt::skripte) != 0) &&
            (!skripte.js.isEmpty() || !skripte.rechenfolge.isEmpty()))
            schritte.append({durchgangName(5), true, alsNachtrag([skripte](const QByteArray& d) {
                                 return formular_skripte::formularSkripteSchreiben(d, skripte);
                             })});
        {
            QFuture<void> gelaufen = schritteLaufen(stand, schritte);
            co_await zukunft::warten(gelaufen);
        }
        schritte.clear();

        // An appended update keeps the file's pages, with their links and
        // structure: nothing needs carrying over.
        if (auftrag.mitAnmerkungen && !anhaengen) {
            // The carry-over handles its own failures step by step; a
            // missing service is reported like a skipped pass.
            const auto strukturFehlt = std::make_shared<bool>(false);
            QFuture<QByteArray> uebernommen = dokument_speichern::ausQuellenUebernehmen(
                m, stand->daten, eintraege, schwaerzung, groessen, strukturFehlt);
            try {
                QByteArray neu = co_await zukunft::warten(uebernommen);
                speicher_durchgang::ergebnisPruefen(stand->daten, neu, false);
                stand->daten = std::move(neu);
                // The pages are written without the tags their file has.
                if (*strukturFehlt)
                    stand->uebersprungen.append(sprache::tr("Tag-Struktur"));
            } catch (const DienstFehlt&) {
                stand->uebersprungen.append(durchgangName(6));
            } catch (const FormatFehler&) {
                stand->uebersprungen.append(durchgangName(6));
            }
        }
        if (auftrag.mitAnmerkungen) {
            if (zeichenSchreiben && !zeichen.vollstaendig)
                stand->uebersprungen.append(durchgangName(7));
            if (zeichenSchreiben) {
                // Items that lead, unmoved, to a page of the opened file keep
                // the target the file gave them (a name stays a name, a view
                // its numbers as written). The file's names hold in an update
                // and where the catalog's carry-over below brings them.
                const QuellDokumentPtr quelle = anhaengen ? datei : m.quellen().value(0);
                const bool namenDa = anhaengen || schwaerzung.isEmpty();
                const std::optional<QByteArray> quellBytes =
                    quelle ? dokument_laden::rohdaten(*quelle) : std::optional<QByteArray>();
                const QList<std::optional<lesezeichen_bearbeitung::ZielInQuelle>> orte =
                    quellBytes ? lesezeichen_bearbeitung::zieleInQuelle(
                                     zeichen.liste, eintraege, quelle,
                                     [&m](const QuellSeite& s) { return m.ursprung(s); }, namenDa)
                               : QList<std::optional<lesezeichen_bearbeitung::ZielInQuelle>>{};
                const int quellSeiten = quelle ? quelle->seitenzahl() : 0;
                schritte.append({durchgangName(7), true,
                                 [zeichenEintraege, n, orte, quellBytes, quellSeiten](const QByteArray& d) {
                                     QList<std::optional<umriss::ZielWieGelesen>> wieGelesen;
                                     if (quellBytes && std::any_of(orte.begin(), orte.end(), [](const auto& o) {
                                             return o.has_value();
                                         }))
                                         if (const auto gelesen = umriss::zieleLesen(*quellBytes, quellSeiten))
                                             wieGelesen = lesezeichen_bearbeitung::zieleWieGelesen(
                                                 *gelesen, zeichenEintraege, orte);
                                     return struktur_nachtrag::lesezeichenSchreiben(d, zeichenEintraege, n,
                                                                                    wieGelesen);
                                 }});
            }
            schritte.append({durchgangName(8), true, {}, [](const PdfRoh& r) { return struktur_nachtrag::linkZieleSchreiben(r); }});
            schritte.append({durchgangName(9), true, {}, [](const PdfRoh& r) { return anmerkungen_nachtrag::antwortenVerknuepfen(r); }});
            if (!anhaengen || !massstaebe.isEmpty())
                schritte.append({durchgangName(10), true, alsNachtrag([massstaebe, n](const QByteArray& d) {
                                     return messbereich::messbereicheSchreiben(d, massstaebe, n);
                                 })});
            if (tabReihenfolge)
                schritte.append({durchgangName(11), true, [r = *tabReihenfolge, n](const QByteArray& d) {
                                     return formular_nachtrag::tabReihenfolgeSchreiben(d, r, n);
                                 }});
            if (uebergang)
                schritte.append({durchgangName(12), true, alsNachtrag([u = *uebergang, n](const QByteArray& d) {
                                     return dokument_werkzeuge::seitenuebergangSchreiben(d, u, n);
                                 })});
            if (!bereiche.isEmpty() || (anhaengen && beschriftungenSchreiben))
                schritte.append({durchgangName(13), true, [dict = bereiche.isEmpty() ? QByteArray() : seitenbeschriftung::pageLabelsDict(bereiche).toLatin1()](const QByteArray& d) {
                                     return struktur_nachtrag::seitenbeschriftungenSchreiben(d, dict);
                                 }});
            if (metadatenSchreiben)
                schritte.append({durchgangName(14), true, [metadaten, infoQuelle](const QByteArray& d) {
                                     return struktur_nachtrag::metadatenSchreiben(
                                         d, metadaten, QDateTime::currentDateTime(),
                                         infoQuelle ? struktur_nachtrag::infoZusaetze(*infoQuelle)
                                                    : QList<QPair<QByteArray, QByteArray>>{});
                                 }});
            // An update leaves the file's own reading aids as they stand
            // unless the user changed them.
            if ((!anhaengen || m.stand(AenderungsArt::lesehilfe) != 0 || beschreibungen) &&
                (!lesehilfe.sprache.isEmpty() || lesehilfe.titelAnzeigen || beschreibungen))
                schritte.append({durchgangName(15), true, alsNachtrag([lesehilfe, beschreibungen](const QByteArray& d) {
                                     return barrierefreiheit::lesehilfeSchreiben(d, beschreibungen, lesehilfe.sprache,
                                                                                 lesehilfe.titelAnzeigen);
                                 })});
        }
        // Pages written anew leave the catalog of the opened file behind:
        // what no pass above wrote comes along from it, its embedded files
        // and scripts too unless the user changed those lists. A redacted
        // file takes nothing along that might hold what was cut.
        const auto oeffnenEntfallen = std::make_shared<bool>(false);
        const auto unlesbar = std::make_shared<QList<qint64>>();
        if (auftrag.mitAnmerkungen && !anhaengen && !m.quellen().isEmpty() && schwaerzung.isEmpty()) {
            const QuellDokumentPtr& erste = m.quellen().first();
            if (const std::optional<QByteArray> quelle = dokument_laden::rohdaten(*erste)) {
                QList<std::optional<int>> herkunft;
                for (const SeitenEintragPtr& e : std::as_const(eintraege)) {
                    const QuellUrsprung u = m.ursprung(*e->seite);
                    herkunft.append(u.dokument == erste ? std::optional<int>(u.nummer) : std::nullopt);
                }
                QSet<QByteArray> eigeneBaeume;
                if (m.stand(AenderungsArt::anhaenge) != 0)
                    eigeneBaeume.insert("/EmbeddedFiles");
                if (m.stand(AenderungsArt::skripte) != 0)
                    eigeneBaeume.insert("/JavaScript");
                schritte.append({durchgangName(17), true,
                                 alsNachtrag([q = *quelle, herkunft, eigeneBaeume, oeffnenEntfallen,
                                              unlesbar](const QByteArray& d) {
                                     katalog_uebernahme::Uebernahme u =
                                         katalog_uebernahme::katalogUebernehmen(d, q, herkunft, eigeneBaeume);
                                     *oeffnenEntfallen = u.oeffnenEntfallen;
                                     *unlesbar = u.unlesbar;
                                     return std::move(u.pdf);
                                 })});
            }
        }
        // The XMP packet repeats the document information: what the
        // clean-up removed must not stay readable there, and what the user
        // changed must read the same there, neither as the pages wrote it
        // nor as the catalog's carry-over brought it along.
        if (auftrag.mitAnmerkungen && dokumentDaten.infoBereinigt) {
            schritte.append({durchgangName(14), true, [](const QByteArray& d) { return struktur_nachtrag::xmpBereinigen(d); }});
        } else if (auftrag.mitAnmerkungen && !pdf_bearbeitung::gleicheMetadaten(metadaten, m.geoeffnet().metadaten)) {
            // Only what the user changed, and the producer the document
            // information names now.
            const auto wert = [](const Metadaten& karte, const QString& schluessel) {
                QString w;
                for (const auto& [k, v] : karte)
                    if (k == schluessel)
                        w = v.trimmed();
                return w;
            };
            Metadaten xmpWerte;
            for (const std::string_view s : standardInfoSchluessel) {
                const QString schluessel = QString::fromLatin1(s.data(), qsizetype(s.size()));
                if (wert(metadaten, schluessel) != wert(m.geoeffnet().metadaten, schluessel))
                    xmpWerte.append({schluessel, wert(metadaten, schluessel)});
            }
            xmpWerte.append({QStringLiteral("Producer"), QStringLiteral("Velmor PDF")});
            schritte.append({durchgangName(14), true, [xmpWerte](const QByteArray& d) {
                                 return struktur_nachtrag::xmpAbgleichen(d, xmpWerte);
                             }});
        }
        {
            QFuture<void> gelaufen = schritteLaufen(stand, schritte);
            co_await zukunft::warten(gelaufen);
        }
        schritte.clear();
        // The open action showed a page that is no longer there.
        if (*oeffnenEntfallen)
            stand->uebersprungen.append(sprache::tr("Aktion beim Öffnen (ihre Seite fehlt)"));
        // What the carry-over left behind because it does not read; the
        // rest of the catalog came along.
        if (!unlesbar->isEmpty()) {
            QStringList nummern;
            for (const qint64 n : std::as_const(*unlesbar))
                nummern << QString::number(n);
            nummern.removeDuplicates();
            stand->uebersprungen.append(sprache::trn("unlesbares Objekt {0} der Datei|unlesbare Objekte {0} der Datei",
                                                     nummern.size(), {nummern.join(QStringLiteral(", "))}));
        }
        if (!selbst)
            throw ZustandsFehler(QStringLiteral("Dokument ist geschlossen"));
        // Pages the open named as damaged and shown empty are written as
        // the engine reads them when the pages are written anew; an update
        // keeps their content streams as they are.
        if (!anhaengen && !m.quellen().isEmpty()) {
            const QList<int> leer = m.geoeffnet().leereSeiten + m.geoeffnet().gekuerzteSeiten;
            QStringList nummern;
            for (qsizetype j = 0; j < eintraege.size() && !leer.isEmpty(); ++j) {
                const QuellSeite& seite = *eintraege[j]->seite;
                if (seite.dokument() == m.quellen().first() && leer.contains(seite.nummer() - 1))
                    nummern << QString::number(j + 1);
            }
            if (!nummern.isEmpty())
                stand->uebersprungen.append(sprache::trn("Inhalt der beschädigten Seite {0}|Inhalt der beschädigten "
                                                         "Seiten {0}",
                                                         nummern.size(), {nummern.join(QStringLiteral(", "))}));
        }
        // ---- Step 8: layer names of the written annotations join the
        // model's layers, visible; no counter step.
        QList<EbenenEintrag> mitNeuen = m.daten().ebenen;
        bool neueEbenen = false;
        for (const SeitenEintragPtr& e : std::as_const(eintraege))
            for (const AnmerkungPtr& a : e->anmerkungen)
                if (!a->ebene.isEmpty() && std::none_of(mitNeuen.begin(), mitNeuen.end(), [&](const EbenenEintrag& x) {
                        return x.name == a->ebene;
                    })) {
                    mitNeuen.append({a->ebene, true});
                    neueEbenen = true;
                }
        if (neueEbenen)
            m.datenNachtragen([&](DokumentDaten& d) { d.ebenen = mitNeuen; });
        // An appended update leaves the file's layers as they are unless the
        // user changed them or an own annotation belongs to one.
        const bool ebenenSchreiben =
            !anhaengen || m.stand(AenderungsArt::ebenen) != 0 ||
            std::any_of(eintraege.begin(), eintraege.end(), [](const SeitenEintragPtr& e) {
                return std::any_of(e->anmerkungen.begin(), e->anmerkungen.end(),
                                   [](const AnmerkungPtr& a) { return !a->ebene.isEmpty(); });
            });
        if (!m.daten().ebenen.isEmpty() && ebenenSchreiben) {
            const QList<EbenenEintrag> ebenenListe = m.daten().ebenen;
            QStringList namen;
            for (const EbenenEintrag& e : ebenenListe)
                namen.append(e.name);
            // Two halves: the bytes after the last one that succeeded go on.
            QFuture<void> zugeordnet = lauf(durchgangName(16), true, alsNachtrag([namen](const QByteArray& d) {
                return ebenen::ebenenZuordnen(d, namen);
            }));
            co_await zukunft::warten(zugeordnet);
            if (!stand->uebersprungen.contains(durchgangName(16))) {
                QFuture<void> geschrieben = lauf(durchgangName(16), true, alsNachtrag([ebenenListe](const QByteArray& d) {
                    return ebenen::ebenenSchreiben(d, ebenenListe);
                }));
                co_await zukunft::warten(geschrieben);
            }
        }

        // One update per save, holding only what differs from the file,
        // checked where it stands (the file before it is the one the engine
        // opened) in the same run. Nothing appended: the bytes are the file
        // as the engine opened it. One without a basis is opened whole.
        if (anhaengen && stand->basis) {
            QFuture<QByteArray> einsF = QtConcurrent::run(
                [daten = std::move(stand->daten), basis = stand->basis, n, groesse = dateiBytes.size()]() mutable {
                    QByteArray eins = pdf_nachtrag::nachtraegeZusammenfassen(std::move(daten), basis, {}, true);
                    if (eins.size() != groesse)
                        speicher_durchgang::nachtraegePruefen(eins, basis, n);
                    return eins;
                });
            stand->daten = co_await zukunft::warten(einsF);
        } else if (!anhaengen || stand->daten.size() != dateiBytes.size()) {
            // A file written anew is one version: the passes' updates on
            // top of the engine's writing are folded in, so that what they
            // replaced (their placeholders and marks among it) is not left
            // in an older version of the bytes.
            if (!anhaengen && stand->daten.size() != vonDerEngine) {
                QFuture<QByteArray> einsF = QtConcurrent::run(
                    [daten = std::move(stand->daten)] { return pdf_nachtrag::nurErreichbares(daten); });
                stand->daten = co_await zukunft::warten(einsF);
            }
            QFuture<void> lesbar = lesbarPruefen(stand->daten, n).future();
            co_await zukunft::warten(lesbar);
        }
    } catch (...) {
        fehler = std::current_exception();
    }
    // ---- Step 9: the new document is closed on every path ----
    QFuture<void> zu = geschlossen ? *geschlossen : EngineArbeiter::instanz().dokumentSchliessen(handle);
    try {
        co_await zukunft::warten(zu);
    } catch (const Fehler&) {
    }
    if (fehler)
        std::rethrow_exception(fehler);
    stand->uebersprungen.removeDuplicates();
    SpeicherErgebnis ergebnis{stand->daten, stand->uebersprungen, anhaengen};
    ergebnis.ohneZeichen = stand->ohneZeichen;
    co_return ergebnis;
}

}  // namespace

QFuture<SpeicherErgebnis> dokument_speichern::schreiben(PdfBearbeitung& m, const QList<SeitenEintragPtr>& eintraege,
                                                        const SchreibAuftrag& auftrag) {
    return schreibenAblauf(m, eintraege, auftrag);
}

Herkunft dokument_speichern::herkunft(const QList<QuellUrsprung>& seiten,
                                      const QMap<int, QList<PdfRechteck>>& geschwaerzt) {
    return herkunftMit(seiten, geschwaerzt, {});
}

namespace {

Herkunft herkunftMit(const QList<QuellUrsprung>& seiten, const QMap<int, QList<PdfRechteck>>& geschwaerzt,
                     const QHash<const QuellDokument*, QByteArray>& lesbar) {
    Herkunft h;
    QHash<const QuellDokument*, int> nummern;
    for (qsizetype j = 0; j < seiten.size(); ++j) {
        const QuellUrsprung& u = seiten[j];
        // A redacted page takes nothing over from its source: alternate
        // texts and descriptions of the structure would carry what was cut.
        if (!geschwaerzt.value(int(j)).isEmpty()) {
            h.seiten.append(std::nullopt);
            continue;
        }
        const QuellDokument& dokument = *u.dokument;
        const auto ersatz = lesbar.constFind(&dokument);
        const std::optional<QByteArray> bytes =
            ersatz != lesbar.constEnd() ? std::optional(*ersatz) : dokument_laden::rohdaten(dokument);
        if (!bytes) {
            h.seiten.append(std::nullopt);
            continue;
        }
        auto it = nummern.constFind(&dokument);
        if (it == nummern.constEnd()) {
            it = nummern.insert(&dokument, static_cast<int>(nummern.size()));
            h.quellen.insert(*it, *bytes);
        }
        h.seiten.append(SeitenHerkunft{*it, u.nummer, u.groesse, u.nurZiel});
    }
    return h;
}

}  // namespace

QFuture<QByteArray> dokument_speichern::ausQuellenUebernehmen(const PdfBearbeitung& m, const QByteArray& pdf,
                                                              const QList<SeitenEintragPtr>& eintraege,
                                                              const QMap<int, QList<PdfRechteck>>& geschwaerzt,
                                                              const QMap<int, GroessenAnpassung>& groesse,
                                                              std::shared_ptr<bool> strukturFehlt) {
    // A page written anew takes its links and structure from the page it
    // stands for; the size pass of this write moves and scales them once
    // more, and their sources are matched where they end up.
    QList<QuellUrsprung> seiten;
    for (qsizetype j = 0; j < eintraege.size(); ++j) {
        QuellUrsprung u = m.ursprung(*eintraege[j]->seite);
        if (const auto g = groesse.constFind(int(j)); g != groesse.constEnd())
            u = u.nachGroesse(*g);
        seiten.append(std::move(u));
    }
    const Herkunft h = herkunft(seiten, geschwaerzt);
    // The named destinations of the opened file come along with its
    // catalog unless this write redacts (see the catalog's carry-over):
    // links that name them stay names.
    std::optional<int> namenQuelle;
    if (geschwaerzt.isEmpty() && !m.quellen().isEmpty())
        for (qsizetype j = 0; j < seiten.size() && !namenQuelle; ++j)
            if (seiten[j].dokument == m.quellen().first() && h.seiten[j])
                namenQuelle = h.seiten[j]->quelle;
    return link_ziele::ausQuellenUebernehmenAsync(pdf, h.seiten, h.quellen, namenQuelle, std::move(strukturFehlt));
}

namespace {

// The bytes encrypted with the protection, checked to open with its password.
zukunft::Ablauf<verschluesselung::Verschluesselt> verschluesseln(QByteArray pdf, KennwortSchutz schutz, int seiten) {
    QFuture<verschluesselung::Verschluesselt> f = QtConcurrent::run([pdf, schutz] {
        SystemZufall zufall;
        return verschluesselung::verschluesselnMit(pdf, schutz, zufall);
    });
    verschluesselung::Verschluesselt geschuetzt = co_await zukunft::warten(f);
    QFuture<void> geprueft =
        lesbarPruefen(geschuetzt.pdf, seiten, verschluesselung::pruefKennwort(schutz).toUtf8()).future();
    co_await zukunft::warten(geprueft);
    co_return geschuetzt;
}


// A copy's bytes encrypted with the protection, checked to open with its
// password and all its pages.
zukunft::Ablauf<QByteArray> kopieSchuetzenAblauf(QByteArray pdf, std::optional<KennwortSchutz> schutz) {
    if (!schutz)
        co_return pdf;
    QFuture<int> seitenF = EngineArbeiter::instanz().ausfuehren([pdf] { return seitenImHintergrund(pdf, {}); });
    const int seiten = co_await zukunft::warten(seitenF);
    QFuture<verschluesselung::Verschluesselt> geschuetzt = verschluesseln(pdf, *schutz, seiten).future();
    co_return (co_await zukunft::warten(geschuetzt)).pdf;
}

zukunft::Ablauf<SpeicherErgebnis> speichernAblauf(PdfBearbeitung& m, bool mitAnmerkungen, bool mitSchutz) {
    const QPointer<PdfBearbeitung> selbst(&m);
    QFuture<void> gelesenF = pdf_bearbeitung::eingelesenAbwarten(m);
    co_await zukunft::warten(gelesenF);
    const PdfBearbeitung::Speicherstand stand = m.speicherstand();
    if (mitAnmerkungen && mitSchutz && geschuetztWieGeoeffnet(m)) {
        QFuture<QByteArray> dateiF = EngineArbeiter::instanz().ausfuehren(
            [h = m.quellen().first()->handle()] { return EngineArbeiter::quelle(h); });
        SpeicherErgebnis ergebnis;
        ergebnis.pdf = co_await zukunft::warten(dateiF);
        if (!ergebnis.pdf.isEmpty()) {
            ergebnis.angehaengt = true;
            ergebnis.stand = stand;
            co_return ergebnis;
        }
        if (!selbst)
            throw ZustandsFehler(QStringLiteral("Dokument ist geschlossen"));
    }
    const SchreibAuftrag auftrag{.anhaengen = true, .mitAnmerkungen = mitAnmerkungen, .mitAnhaengen = mitAnmerkungen};
    const bool anhaengen = anhaengenAn(m, m.eintraege(), auftrag) != nullptr;
    QFuture<SpeicherErgebnis> geschriebenF = dokument_speichern::schreiben(m, m.eintraege(), auftrag);
    SpeicherErgebnis ergebnis;
    bool nochmal = false;
    try {
        ergebnis = co_await zukunft::warten(geschriebenF);
    } catch (const Fehler&) {
        // An update the file cannot take (a form the engine fills only
        // in a fresh document, a cross-reference section it writes that
        // cannot be mended) leaves the way of writing every page.
        if (!anhaengen)
            throw;
        nochmal = true;
    }
    if (nochmal) {
        if (!selbst)
            throw ZustandsFehler(QStringLiteral("Dokument ist geschlossen"));
        QFuture<SpeicherErgebnis> neuF = dokument_speichern::schreiben(
            m, m.eintraege(), {.mitAnmerkungen = mitAnmerkungen, .mitAnhaengen = mitAnmerkungen});
        ergebnis = co_await zukunft::warten(neuF);
    }
    if (!selbst)
        throw ZustandsFehler(QStringLiteral("Dokument ist geschlossen"));
    if (mitAnmerkungen && mitSchutz && m.daten().schutz) {
        QFuture<verschluesselung::Verschluesselt> geschuetzt =
            verschluesseln(ergebnis.pdf, *m.daten().schutz, m.seitenzahl()).future();
        const verschluesselung::Verschluesselt v = co_await zukunft::warten(geschuetzt);
        ergebnis.pdf = v.pdf;
        ergebnis.signaturenUngueltig = v.unterschrieben;
    }
    ergebnis.stand = stand;
    co_return ergebnis;
}

// A flattened copy as it is saved: the fields whose widgets became page
// content leave the form, and the flattened annotations and widgets, which
// no page lists any more, leave the bytes with all they carried. A form
// that cannot be read stays as the engine wrote it.
QByteArray flachBereinigt(QByteArray daten) {
    try {
        formular_nachtrag::abgeflachteFelderEntfernen(daten).anhaengenAn(daten);
    } catch (const Fehler&) {
    }
    return pdf_nachtrag::nurErreichbares(daten);
}

zukunft::Ablauf<SpeicherErgebnis> abgeflachtAblauf(PdfBearbeitung& m, bool mitSchutz) {
    const QPointer<PdfBearbeitung> selbst(&m);
    QFuture<void> gelesenF = pdf_bearbeitung::eingelesenAbwarten(m);
    co_await zukunft::warten(gelesenF);
    const PdfBearbeitung::Speicherstand stand = m.speicherstand();
    const int seiten = m.seitenzahl();
    QFuture<SpeicherErgebnis> geschriebenF = dokument_speichern::schreiben(
        m, m.eintraege(),
        {.mitAnmerkungen = true, .mitAnhaengen = true, .schrift = anmerkungen_schreiben::einbettbareSchrift()});
    SpeicherErgebnis ergebnis = co_await zukunft::warten(geschriebenF);
    QFuture<FlachErgebnis> flachF = anmerkungen_schreiben::flachUndPruefen(ergebnis.pdf);
    QByteArray flach = (co_await zukunft::warten(flachF)).daten;
    QFuture<QByteArray> bereinigtF =
        QtConcurrent::run([daten = std::move(flach)]() mutable { return flachBereinigt(std::move(daten)); });
    ergebnis.pdf = co_await zukunft::warten(bereinigtF);
    QFuture<void> lesbar = lesbarPruefen(ergebnis.pdf, seiten).future();
    co_await zukunft::warten(lesbar);
    if (!selbst)
        throw ZustandsFehler(QStringLiteral("Dokument ist geschlossen"));
    if (mitSchutz && m.daten().schutz) {
        QFuture<verschluesselung::Verschluesselt> geschuetzt =
            verschluesseln(ergebnis.pdf, *m.daten().schutz, seiten).future();
        const verschluesselung::Verschluesselt v = co_await zukunft::warten(geschuetzt);
        ergebnis.pdf = v.pdf;
        ergebnis.signaturenUngueltig = v.unterschrieben;
    }
    ergebnis.stand = stand;
    co_return ergebnis;
}

zukunft::Ablauf<PdfAErgebnis> pdfAAblauf(PdfBearbeitung& m) {
    PdfAErgebnis ergebnis;
    const int seiten = m.seitenzahl();
    const Metadaten metadaten = m.daten().metadaten;
    const std::optional<QByteArray> schrift = anmerkungen_schreiben::einbettbareSchrift();
    if (!schrift)
        ergebnis.hinweise.append(sprache::tr("Keine Systemschrift zum Einbetten gefunden, eigene Texte nutzen "
                                             "Helvetica (nicht eingebettet)."));
    QFuture<SpeicherErgebnis> geschriebenF = dokument_speichern::schreiben(m, m.eintraege(), {.schrift = schrift});
    const SpeicherErgebnis geschrieben = co_await zukunft::warten(geschriebenF);
    QFuture<FlachErgebnis> flachF = anmerkungen_schreiben::flachUndPruefen(geschrieben.pdf);
    const FlachErgebnis flach = co_await zukunft::warten(flachF);
    QStringList fehlend = flach.nichtEingebettet;
    fehlend.sort();
    // A file whose text depends on fonts it does not carry is no PDF/A:
    // it is refused rather than marked as one.
    if (!fehlend.isEmpty())
        throw SchriftenNichtEingebettet(
            QStringLiteral("Als PDF/A nicht möglich: diese Schriften sind nicht eingebettet: {0}. Erst die Schriften "
                           "einbetten."),
            {fehlend.join(QStringLiteral(", "))});
    if (const QStringList nicht = geschrieben.uebersprungen + geschrieben.ohneZeichen; !nicht.isEmpty())
        ergebnis.hinweise.append(sprache::tr("Nicht gespeichert: {0}", {nicht.join(QStringLiteral(", "))}));
    // Flattening draws the annotations into the pages and drops them all;
    // links are allowed in the archive and given back.
    QFuture<QByteArray> kennzeichnen =
        QtConcurrent::run([vorher = geschrieben.pdf, daten = flach.daten, metadaten] {
            return pdfa::pdfAKennzeichnen(pdfa::verweiseZurueck(vorher, flachBereinigt(daten)), metadaten);
        });
    ergebnis.pdf = co_await zukunft::warten(kennzeichnen);
    QFuture<void> lesbar = lesbarPruefen(ergebnis.pdf, seiten).future();
    co_await zukunft::warten(lesbar);
    co_return ergebnis;
}

}  // namespace

// ---- Public forms -------------------------------------------------------------------------

QFuture<QByteArray> dokument_speichern::ansichtSchreiben(PdfBearbeitung& m) {
    // The overlays draw every field whose value differs from its value at
    // load, over the copy shown. That copy therefore holds the fields as
    // loaded: a value baked in at the time of the rewrite would show
    // through once the field is back at its value at load (a reset, an
    // undo), where no overlay draws it any more.
    QList<SeitenEintragPtr> eintraege = m.eintraege();
    for (SeitenEintragPtr& eintrag : eintraege) {
        QList<FormFeldZeiger> felder = eintrag->felder;
        bool anders = false;
        for (FormFeldZeiger& feld : felder)
            if (!feld->neuAngelegt && feld->wert != feld->ausgangswert) {
                feld = feld->kopie({.wert = feld->ausgangswert});
                anders = true;
            }
        if (anders)
            eintrag = eintrag->mit({.felder = felder});
    }
    return schreiben(m, eintraege, {.mitAnmerkungen = false, .mitFormular = true})
        .then([](const SpeicherErgebnis& e) { return e.pdf; });
}

QFuture<SpeicherErgebnis> dokument_speichern::speichern(PdfBearbeitung& m, bool mitAnmerkungen, bool mitSchutz) {
    return speichernAblauf(m, mitAnmerkungen, mitSchutz);
}

QFuture<SpeicherErgebnis> dokument_speichern::speichernAbgeflacht(PdfBearbeitung& m, bool mitSchutz) {
    return abgeflachtAblauf(m, mitSchutz);
}

QFuture<PdfAErgebnis> dokument_speichern::speichernAlsPdfA(PdfBearbeitung& m) { return pdfAAblauf(m); }

QFuture<QByteArray> dokument_speichern::kopieSchuetzen(const PdfBearbeitung& m, const QByteArray& pdf) {
    return kopieSchuetzenAblauf(pdf, m.daten().schutz);
}

}  // namespace velmor
