// Reading what a document carries besides its pages and annotations: the
// document information, the attached files, the page labels, and the page
// origins. None of these operations changes the document.

#include "data/engine/anmerkungen_schreiben.h"
#include "data/engine/anmerkungen_lesen.h"

#include "kern/fehler.h"
#include "data/pdf/info_schluessel.h"
#include "data/pdf/pdf_objekte.h"
#include "l10n/sprache.h"
#include "plattform/engine_arbeiter.h"
#include "plattform/zukunft.h"

#include <QPromise>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <array>
#include <zlib.h>

namespace velmor::anmerkungen_schreiben {

namespace {

constexpr int typDateianhang = 17;

}  // namespace

// What the own object reader knows of one attached file before the engine
// reads it: the engine finds neither a description kept in the file
// specification (it looks only into the file's parameters) nor the file of
// a specification without a file name, and it cannot tell a file's size
// without unpacking it whole.
struct AnhangVorab {
    QString beschreibung;
    // The file's stream.
    std::optional<qint64> strom;
    // Its unpacked size in bytes; -1 when not known without the engine.
    qint64 groesse = -1;
    // More than one file may take when read at open (the size may then be
    // unknown): listed, never unpacked.
    bool uebergross = false;
};

// The files of a document as the object reader finds them, in the order the
// engine lists them: the name tree of the embedded files, and the
// file-attachment annotations of the pages asked for by annotation index.
struct AnhangPlan {
    std::shared_ptr<const PdfObjekte> objekte;
    QList<AnhangVorab> eingebettet;
    QHash<int, QHash<int, AnhangVorab>> anmerkungen;
    // The largest size of any file found.
    qint64 groesste = 0;
};
using AnhangPlanPtr = std::shared_ptr<const AnhangPlan>;

namespace {

// The engine's depth limit for name trees.
constexpr int maxNamensbaumTiefe = 32;
// What reading at open allows itself for attachments: the object reader's
// budget for one stream, and for all streams of a file.
constexpr qint64 maxAnhang = PdfObjekte::maxObjektStrom;
constexpr qint64 maxAnhaengeGesamt = PdfObjekte::maxObjektStroemeGesamt;

// The unpacked size of zlib data, counted without keeping it (corrupt data:
// what unpacks before the damage). Counting stops past `grenze`.
qint64 entpackteGroesse(QByteArrayView daten, qint64 grenze) {
    z_stream z{};
    if (inflateInit(&z) != Z_OK)
        return -1;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(daten.data()));
    z.avail_in = static_cast<uInt>(daten.size());
    std::array<Bytef, 65536> puffer;
    qint64 gesamt = 0;
    int ergebnis = Z_OK;
    while (ergebnis == Z_OK && gesamt <= grenze) {
        z.next_out = puffer.data();
        z.avail_out = static_cast<uInt>(puffer.size());
        ergebnis = inflate(&z, Z_NO_FLUSH);
        gesamt += qint64(puffer.size() - z.avail_out);
        if (ergebnis == Z_BUF_ERROR && z.avail_in == 0)
            break;
    }
    inflateEnd(&z);
    return gesamt;
}

bool hatFilter(const PdfWert* filter, QByteArrayView name) {
    if (!filter)
        return false;
    if (filter->istName(name))
        return true;
    if (const auto liste = filter->liste())
        for (const PdfWert& w : *liste)
            if (w.istName(name))
                return true;
    return false;
}

// A stream's data as the file stores it: /Length bytes when that is a
// number that fits, else up to "endstream" without the line end before it.
QByteArrayView gespeichert(const PdfObjekte& objekte, qint64 nummer, const PdfDict& dict) {
    const auto bereich = objekte.stromBereich(nummer);
    if (!bereich)
        return {};
    QByteArrayView daten = QByteArrayView(objekte.text()).sliced(bereich->first, bereich->second - bereich->first);
    const PdfWert* laenge = dict.wert("/Length");
    if (const std::optional<qint64> n = laenge ? laenge->ganzzahl() : std::nullopt; n && *n >= 0 && *n <= daten.size())
        return daten.first(*n);
    if (daten.endsWith("\r\n"))
        daten.chop(2);
    else if (daten.endsWith('\n') || daten.endsWith('\r'))
        daten.chop(1);
    return daten;
}

// The unpacked file of a stream when its filter is Flate or none; none for
// other filters, damaged data or more than `max` bytes.
std::optional<QByteArray> stromInhalt(const PdfObjekte& objekte, qint64 nummer, qint64 max) {
    const std::optional<PdfWert> wert = objekte.objekt(nummer);
    const std::shared_ptr<const PdfDict> dict = wert ? wert->dict() : nullptr;
    if (!dict)
        return std::nullopt;
    const QByteArrayView daten = gespeichert(objekte, nummer, *dict);
    const PdfWert* filter = dict->wert("/Filter");
    if (!filter)
        return daten.size() <= max ? std::optional(daten.toByteArray()) : std::nullopt;
    if (!(filter->istName("/FlateDecode") || (filter->liste() && filter->liste()->size() == 1 &&
                                               filter->liste()->at(0).istName("/FlateDecode"))))
        return std::nullopt;
    try {
        return pdf_objekte::entpacken(daten, max);
    } catch (const FormatFehler&) {
        return std::nullopt;
    }
}

// The file specification's description and file, with the file's size.
AnhangVorab vorab(const PdfObjekte& objekte, const PdfWert& spezifikation) {
    AnhangVorab v;
    const std::shared_ptr<const PdfDict> spez = objekte.dict(spezifikation);
    if (!spez)
        return v;
    if (const PdfWert* desc = spez->wert("/Desc")) {
        if (const std::optional<PdfWert> d = objekte.aufloesen(*desc); d && d->zeichenkette())
            v.beschreibung = d->zeichenkette()->text();
    }
    const std::shared_ptr<const PdfDict> ef = spez->wert("/EF") ? objekte.dict(*spez->wert("/EF")) : nullptr;
    if (!ef)
        return v;
    for (const char* schluessel : {"/UF", "/F", "/DOS", "/Mac", "/Unix"}) {
        const PdfWert* w = ef->wert(schluessel);
        if (w && w->verweis() && objekte.istStrom(w->verweis()->nummer)) {
            v.strom = w->verweis()->nummer;
            break;
        }
    }
    if (!v.strom)
        return v;
    const std::optional<PdfWert> stromWert = objekte.objekt(*v.strom);
    const std::shared_ptr<const PdfDict> dict = stromWert ? stromWert->dict() : nullptr;
    if (!dict)
        return v;
    const QByteArrayView daten = gespeichert(objekte, *v.strom, *dict);
    const PdfWert* filter = dict->wert("/Filter");
    // The size the file states for the file, if any.
    std::optional<qint64> angegeben;
    if (const std::shared_ptr<const PdfDict> params =
            dict->wert("/Params") ? objekte.dict(*dict->wert("/Params")) : nullptr)
        if (const PdfWert* groesse = params->wert("/Size"))
            if (const std::optional<qint64> g = groesse->ganzzahl(); g && *g >= 0)
                angegeben = g;
    if (!filter) {
        v.groesse = daten.size();
    } else if (hatFilter(filter, "/FlateDecode") && (filter->name() || filter->liste()->size() == 1)) {
        if (angegeben && *angegeben > maxAnhang) {
            // A file that says it is too large is listed as such with its
            // size, unpacked by no one: learning its size costs nothing.
            v.groesse = *angegeben;
            v.uebergross = true;
        } else {
            // Otherwise unpacked only to count, and only as far as a file
            // may go: a few hundred kilobytes may unpack to gigabytes, and
            // a stated size may lie.
            const qint64 gezaehlt = entpackteGroesse(daten, maxAnhang);
            v.uebergross = gezaehlt > maxAnhang;
            v.groesse = v.uebergross ? -1 : gezaehlt;
        }
    } else if (angegeben) {
        // Other filters: the size the file states.
        v.groesse = *angegeben;
    }
    return v;
}

void namensbaum(const PdfObjekte& objekte, const PdfWert& knoten, int tiefe, QSet<qint64>& besucht,
                QList<AnhangVorab>& liste) {
    if (tiefe > maxNamensbaumTiefe)
        return;
    if (const std::optional<PdfVerweis> v = knoten.verweis()) {
        if (besucht.contains(v->nummer))
            return;
        besucht.insert(v->nummer);
    }
    const std::shared_ptr<const PdfDict> dict = objekte.dict(knoten);
    if (!dict)
        return;
    // As the engine reads it: a node with /Names is a leaf, its /Kids unread.
    if (const PdfWert* namen = dict->wert("/Names")) {
        if (const std::shared_ptr<const PdfListe> paare = objekte.array(*namen))
            for (qsizetype i = 1; i < paare->size(); i += 2)
                liste << vorab(objekte, paare->at(i));
        return;
    }
    if (const PdfWert* kinder = dict->wert("/Kids"))
        if (const std::shared_ptr<const PdfListe> k = objekte.array(*kinder))
            for (const PdfWert& kind : *k)
                namensbaum(objekte, kind, tiefe + 1, besucht, liste);
}

AnhangPlan anhangPlan(const GeteilterScan& roh, const QList<int>& seiten) {
    AnhangPlan plan;
    auto objekte = std::make_shared<const PdfObjekte>(roh.objekte());
    plan.objekte = objekte;
    const std::shared_ptr<const PdfDict> katalog =
        objekte->wurzel() ? objekte->dict(PdfWert(*objekte->wurzel())) : nullptr;
    const std::shared_ptr<const PdfDict> namen =
        katalog && katalog->wert("/Names") ? objekte->dict(*katalog->wert("/Names")) : nullptr;
    if (namen && namen->wert("/EmbeddedFiles")) {
        QSet<qint64> besucht;
        namensbaum(*objekte, *namen->wert("/EmbeddedFiles"), 1, besucht, plan.eingebettet);
    }
    const QList<qint64> seitenNummern = objekte->seitenNummern();
    for (int index : seiten) {
        if (index < 0 || index >= seitenNummern.size())
            continue;
        const std::optional<PdfWert> seite = objekte->objekt(seitenNummern[index]);
        const std::shared_ptr<const PdfDict> dict = seite ? seite->dict() : nullptr;
        const std::shared_ptr<const PdfListe> annots =
            dict && dict->wert("/Annots") ? objekte->array(*dict->wert("/Annots")) : nullptr;
        for (qsizetype i = 0; annots && i < annots->size(); ++i) {
            const std::shared_ptr<const PdfDict> a = objekte->dict(annots->at(i));
            if (a && a->wert("/Subtype") && a->wert("/Subtype")->istName("/FileAttachment") && a->wert("/FS"))
                plan.anmerkungen[index].insert(int(i), vorab(*objekte, *a->wert("/FS")));
        }
    }
    const auto groesste = [](const AnhangVorab& v) { return v.uebergross ? maxAnhang + 1 : v.groesse; };
    for (const AnhangVorab& v : std::as_const(plan.eingebettet))
        plan.groesste = std::max(plan.groesste, groesste(v));
    for (const auto& seite : std::as_const(plan.anmerkungen))
        for (const AnhangVorab& v : seite)
            plan.groesste = std::max(plan.groesste, groesste(v));
    return plan;
}

// Reads one attachment with what the object reader found about it (none:
// nothing known, or the lists of engine and reader disagree). `rest` is
// what all attachments may still take.
AnhangPtr anhangLesen(FPDF_ATTACHMENT anhang, std::optional<int> seite, const AnhangPlan* plan,
                      const AnhangVorab* v, qint64& rest, std::optional<std::pair<qint64, int>> quelle = {}) {
    const PdfiumBindungen& pd = _pdfiumLaden();
    if (!anhang && !v)
        return nullptr;
    QString name;
    QString beschreibung;
    if (anhang) {
        name = _breitLesen([&](void* puffer, unsigned long laenge) {
            return pd.FPDFAttachment_GetName(anhang, static_cast<FPDF_WCHAR*>(puffer), laenge);
        });
        if (pd.FPDFAttachment_HasKey(anhang, "Desc"))
            beschreibung = _breitLesen([&](void* puffer, unsigned long laenge) {
                return pd.FPDFAttachment_GetStringValue(anhang, "Desc", static_cast<FPDF_WCHAR*>(puffer), laenge);
            });
    }
    if (beschreibung.isEmpty() && v)
        beschreibung = v->beschreibung;
    if (name.isEmpty())
        name = QStringLiteral("Anhang");
    // A file too large for reading at open is listed without its bytes.
    // Without the reader's list the size is known only when no file of the
    // document is too large.
    const qint64 groesse = v ? v->groesse : -1;
    const bool unbekanntUndGross = !v && plan && plan->groesste > std::min(maxAnhang, rest);
    if ((v && v->uebergross) || groesse > maxAnhang || groesse > rest || unbekanntUndGross)
        return std::make_shared<const Anhang>(Anhang{.name = name,
                                                     .beschreibung = beschreibung,
                                                     .seite = seite,
                                                     .groesse = groesse,
                                                     .zuGross = true,
                                                     .quelle = quelle});
    std::optional<QByteArray> daten = _anhangDateiLesen(anhang);
    // The engine hands out the still packed stream of a file that unpacks
    // to nothing; without a checksum to tell it apart, the size the object
    // reader counted does. Those bytes would go back into the file as its
    // content at the next save that writes the attachments.
    if (daten && v && v->strom && plan && v->groesse >= 0 && daten->size() != v->groesse)
        if (std::optional<QByteArray> entpackt = stromInhalt(*plan->objekte, *v->strom, std::min(maxAnhang, rest)))
            daten = std::move(entpackt);
    if (!daten && v && v->strom && plan)
        daten = stromInhalt(*plan->objekte, *v->strom, std::min(maxAnhang, rest));
    if (!daten)
        return nullptr;
    rest -= daten->size();
    const qint64 gelesen = daten->size();
    return std::make_shared<const Anhang>(Anhang{
        .name = name,
        .daten = std::move(*daten),
        .beschreibung = beschreibung,
        .seite = seite,
        .groesse = gelesen,
        .quelle = quelle,
    });
}

template <typename T>
QFuture<T> gescheitert(const QString& meldung) {
    QPromise<T> promise;
    promise.start();
    promise.setException(std::make_exception_ptr(EngineFehler(meldung)));
    promise.finish();
    return promise.future();
}

}  // namespace

// ---- User-interface side --------------------------------------------------------

QFuture<Metadaten> metadatenLesen(const LeseQuelle& dokument) {
    return EngineArbeiter::instanz().mitDokument(dokument.handle,
                                                 [](FPDF_DOCUMENT d) { return _metadatenImHintergrund(d); });
}

QFuture<QList<AnhangPtr>> anhaengeLesen(const LeseQuelle& dokument, const QSet<int>& seiten,
                                        std::optional<QByteArray> roh) {
    return anhaengeLesen(dokument, seiten,
                         roh ? std::make_shared<const GeteilterScan>(std::move(*roh)) : GeteilterScanPtr());
}

QFuture<QList<AnhangPtr>> anhaengeLesen(const LeseQuelle& dokument, const QSet<int>& seiten, GeteilterScanPtr roh) {
    QList<int> gueltig;
    for (int index : seiten)
        if (index >= 0 && index < dokument.seitenzahl)
            gueltig << index;
    std::sort(gueltig.begin(), gueltig.end());
    EngineArbeiter& arbeiter = EngineArbeiter::instanz();
    const qint64 handle = dokument.handle;
    const auto lesen = [handle, gueltig](AnhangPlanPtr plan) {
        return EngineArbeiter::instanz().mitDokument(handle, [gueltig, plan, handle](FPDF_DOCUMENT d) {
            return _anhaengeLesenImHintergrund(d, gueltig, plan.get(), handle);
        });
    };
    if (!roh)
        return lesen(nullptr);
    // With the file's bytes the own object reader looks at the files first
    // (off this thread), when the engine says there are any.
    auto promise = std::make_shared<QPromise<QList<AnhangPtr>>>();
    promise->start();
    const auto weitergeben = [promise](QFuture<QList<AnhangPtr>> f) {
        try {
            promise->addResult(f.result());
        } catch (...) {
            promise->setException(std::current_exception());
        }
        promise->finish();
    };
    const auto anzahl = arbeiter.mitDokument(handle, [](FPDF_DOCUMENT d) {
        return _pdfiumLaden().FPDFDoc_GetAttachmentCount(d);
    });
    zukunft::wennFertig(nullptr, anzahl, [=, roh = std::move(roh)](QFuture<int> f) {
        try {
            if (f.result() <= 0 && gueltig.isEmpty()) {
                promise->addResult(QList<AnhangPtr>());
                promise->finish();
                return;
            }
        } catch (...) {
            promise->setException(std::current_exception());
            promise->finish();
            return;
        }
        auto plan = QtConcurrent::run([roh, gueltig] { return std::make_shared<const AnhangPlan>(anhangPlan(*roh, gueltig)); });
        zukunft::wennFertig(nullptr, plan, [=](QFuture<std::shared_ptr<const AnhangPlan>> p) {
            AnhangPlanPtr fertig;
            try {
                fertig = p.result();
            } catch (...) {
                // Without the reader's list the engine reads alone.
            }
            zukunft::wennFertig(nullptr, lesen(fertig), weitergeben);
        });
    });
    return promise->future();
}

QFuture<QList<std::optional<QString>>> seitenBeschriftungenLesen(const LeseQuelle& dokument) {
    const int anzahl = dokument.seitenzahl;
    return EngineArbeiter::instanz().mitDokument(
        dokument.handle, [anzahl](FPDF_DOCUMENT d) { return _beschriftungenImHintergrund(d, anzahl); });
}

QFuture<QList<PdfPunkt>> seitenUrsprunge(const QList<SeitenVerweis>& seiten) {
    EngineArbeiter& arbeiter = EngineArbeiter::instanz();
    for (const SeitenVerweis& seite : seiten)
        if (!arbeiter.istOffen(seite.handle))
            return gescheitert<QList<PdfPunkt>>(EngineArbeiter::geschlossenMeldung());
    // One job for all pages: they still come in order, each from its own
    // document, and a document closed meanwhile fails the job there.
    return arbeiter.ausfuehren([seiten] {
        QList<PdfPunkt> ursprunge;
        ursprunge.reserve(seiten.size());
        for (const SeitenVerweis& seite : seiten)
            ursprunge << _ursprungImHintergrund(EngineArbeiter::dokument(seite.handle), seite.index);
        return ursprunge;
    });
}

// ---- Worker side ------------------------------------------------------------------

Metadaten _metadatenImHintergrund(FPDF_DOCUMENT dokument) {
    const PdfiumBindungen& pd = _pdfiumLaden();
    Metadaten info;
    for (const std::string_view schluessel : standardInfoSchluessel) {
        // The views name literals, which end in a zero the engine reads.
        const QString wert = _breitLesen([&](void* puffer, unsigned long laenge) {
            return pd.FPDF_GetMetaText(dokument, schluessel.data(), puffer, laenge);
        });
        if (!wert.trimmed().isEmpty())
            info.append({QString::fromLatin1(schluessel.data(), qsizetype(schluessel.size())), wert});
    }
    return info;
}

QList<AnhangPtr> _anhaengeLesenImHintergrund(FPDF_DOCUMENT dokument, const QList<int>& seiten,
                                             const AnhangPlan* plan, qint64 handle) {
    const PdfiumBindungen& pd = _pdfiumLaden();
    QList<AnhangPtr> anhaenge;
    qint64 rest = maxAnhaengeGesamt;
    const int anzahl = pd.FPDFDoc_GetAttachmentCount(dokument);
    // The reader's list serves only when it names as many files as the engine.
    const bool passt = plan && plan->eingebettet.size() == anzahl;
    for (int i = 0; i < pd.FPDFDoc_GetAttachmentCount(dokument); ++i)
        if (AnhangPtr anhang = anhangLesen(pd.FPDFDoc_GetAttachment(dokument, i), std::nullopt, plan,
                                           passt ? &plan->eingebettet[i] : nullptr, rest,
                                           std::pair(handle, i)))
            anhaenge << anhang;
    for (int index : seiten) {
        EngineSeite seite(dokument, index);
        if (!seite)
            continue;
        const QHash<int, AnhangVorab> vorab = plan ? plan->anmerkungen.value(index) : QHash<int, AnhangVorab>();
        const int anzahlAnmerkungen = pd.FPDFPage_GetAnnotCount(seite.get());
        for (int i = 0; i < anzahlAnmerkungen; ++i) {
            EngineAnmerkung anmerkung(seite.get(), i);
            if (!anmerkung || pd.FPDFAnnot_GetSubtype(anmerkung.get()) != typDateianhang)
                continue;
            const auto v = vorab.constFind(i);
            if (AnhangPtr anhang = anhangLesen(pd.FPDFAnnot_GetFileAttachment(anmerkung.get()), index, plan,
                                               v != vorab.constEnd() ? &*v : nullptr, rest))
                anhaenge << anhang;
        }
    }
    return anhaenge;
}

QByteArray anhangInhalt(const Anhang& anhang) {
    if (!anhang.zuGross)
        return anhang.daten;
    const auto mb = [](qint64 bytes) { return sprache::zahlText(1, double(bytes) / 1048576.0); };
    if (anhang.groesse < 0)
        throw FormatFehler(QStringLiteral("Der Anhang {0} ist zu groß; geöffnet werden Anhänge bis {1} MB."),
                           {anhang.name, mb(maxAnhang)});
    throw FormatFehler(QStringLiteral("Der Anhang {0} ist mit {1} MB zu groß; geöffnet werden Anhänge bis {2} MB."),
                       {anhang.name, mb(anhang.groesse), mb(maxAnhang)});
}

std::optional<QByteArray> _anhangInhaltImHintergrund(const Anhang& anhang) {
    if (!anhang.zuGross)
        return anhang.daten;
    if (!anhang.quelle)
        return std::nullopt;
    try {
        const FPDF_DOCUMENT dokument = EngineArbeiter::dokument(anhang.quelle->first);
        return _anhangDateiLesen(_pdfiumLaden().FPDFDoc_GetAttachment(dokument, anhang.quelle->second));
    } catch (const ZustandsFehler&) {
        return std::nullopt;  // the document is closed
    }
}

QList<std::optional<QString>> _beschriftungenImHintergrund(FPDF_DOCUMENT dokument, int anzahl) {
    const PdfiumBindungen& pd = _pdfiumLaden();
    QList<std::optional<QString>> beschriftungen;
    for (int i = 0; i < anzahl; ++i) {
        // No length at all: the page has no label. A label of its
        // terminator alone is an empty label (a range with neither prefix
        // nor style), which shows no number.
        if (pd.FPDF_GetPageLabel(dokument, i, nullptr, 0) == 0) {
            beschriftungen << std::nullopt;
            continue;
        }
        beschriftungen << std::optional<QString>(_breitLesen([&](void* puffer, unsigned long laenge) {
            return pd.FPDF_GetPageLabel(dokument, i, puffer, laenge);
        }));
    }
    return beschriftungen;
}

PdfPunkt _ursprungImHintergrund(FPDF_DOCUMENT dokument, int index) {
    _pdfiumLaden();
    EngineSeite seite(dokument, index);
    if (!seite)
        return {0, 0};
    return _seitenUrsprung(seite.get());
}

}  // namespace velmor::anmerkungen_schreiben
