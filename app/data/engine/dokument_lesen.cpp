// Reading what a document carries besides its pages and annotations: the
// document information, the attached files, the page labels, and the page
// origins. None of these operations changes the document.

#include "data/engine/anmerkungen_schreiben.h"

#include "data/fehler.h"
#include "plattform/engine_arbeiter.h"

#include <QPromise>
#include <algorithm>
#include <array>

namespace velmor::anmerkungen_schreiben {

namespace {

constexpr int typDateianhang = 17;

// The keys of the document information that the system reads, in order.
constexpr std::array<const char*, 8> infoSchluessel = {"Title",   "Author",   "Subject",      "Keywords",
                                                       "Creator", "Producer", "CreationDate", "ModDate"};

AnhangPtr anhangLesen(FPDF_ATTACHMENT anhang, std::optional<int> seite) {
    const PdfiumBindungen& pd = _pdfiumLaden();
    if (!anhang)
        return nullptr;
    const QString name = _breitLesen([&](void* puffer, unsigned long laenge) {
        return pd.FPDFAttachment_GetName(anhang, static_cast<FPDF_WCHAR*>(puffer), laenge);
    });
    std::optional<QByteArray> daten = _anhangDateiLesen(anhang);
    if (!daten)
        return nullptr;
    QString beschreibung;
    if (pd.FPDFAttachment_HasKey(anhang, "Desc"))
        beschreibung = _breitLesen([&](void* puffer, unsigned long laenge) {
            return pd.FPDFAttachment_GetStringValue(anhang, "Desc", static_cast<FPDF_WCHAR*>(puffer), laenge);
        });
    return std::make_shared<const Anhang>(Anhang{
        .name = name.isEmpty() ? QStringLiteral("Anhang") : name,
        .daten = std::move(*daten),
        .beschreibung = beschreibung,
        .seite = seite,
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

QFuture<QList<AnhangPtr>> anhaengeLesen(const LeseQuelle& dokument, const QSet<int>& seiten) {
    QList<int> gueltig;
    for (int index : seiten)
        if (index >= 0 && index < dokument.seitenzahl)
            gueltig << index;
    std::sort(gueltig.begin(), gueltig.end());
    return EngineArbeiter::instanz().mitDokument(
        dokument.handle, [gueltig](FPDF_DOCUMENT d) { return _anhaengeLesenImHintergrund(d, gueltig); });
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
    for (const char* schluessel : infoSchluessel) {
        const QString wert = _breitLesen([&](void* puffer, unsigned long laenge) {
            return pd.FPDF_GetMetaText(dokument, schluessel, puffer, laenge);
        });
        if (!wert.trimmed().isEmpty())
            info.append({QString::fromLatin1(schluessel), wert});
    }
    return info;
}

QList<AnhangPtr> _anhaengeLesenImHintergrund(FPDF_DOCUMENT dokument, const QList<int>& seiten) {
    const PdfiumBindungen& pd = _pdfiumLaden();
    QList<AnhangPtr> anhaenge;
    for (int i = 0; i < pd.FPDFDoc_GetAttachmentCount(dokument); ++i)
        if (AnhangPtr anhang = anhangLesen(pd.FPDFDoc_GetAttachment(dokument, i), std::nullopt))
            anhaenge << anhang;
    for (int index : seiten) {
        EngineSeite seite(dokument, index);
        if (!seite)
            continue;
        const int anzahl = pd.FPDFPage_GetAnnotCount(seite.get());
        for (int i = 0; i < anzahl; ++i) {
            EngineAnmerkung anmerkung(seite.get(), i);
            if (!anmerkung || pd.FPDFAnnot_GetSubtype(anmerkung.get()) != typDateianhang)
                continue;
            if (AnhangPtr anhang = anhangLesen(pd.FPDFAnnot_GetFileAttachment(anmerkung.get()), index))
                anhaenge << anhang;
        }
    }
    return anhaenge;
}

QList<std::optional<QString>> _beschriftungenImHintergrund(FPDF_DOCUMENT dokument, int anzahl) {
    const PdfiumBindungen& pd = _pdfiumLaden();
    QList<std::optional<QString>> beschriftungen;
    for (int i = 0; i < anzahl; ++i) {
        const QString text = _breitLesen([&](void* puffer, unsigned long laenge) {
            return pd.FPDF_GetPageLabel(dokument, i, puffer, laenge);
        });
        beschriftungen << (text.isEmpty() ? std::nullopt : std::optional<QString>(text));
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
