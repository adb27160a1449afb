// How one own incremental pass of a save runs, and the checks of what a
// pass or a whole save gives back.
//
// Every own pass runs on a background worker with its own copy of the
// bytes, and its result must be a file the writer can read on, with the
// bytes before it unchanged; a pass that the pipeline tolerates and that
// fails on the format is skipped and named, so the caller can tell the user
// what the file lacks.
#include "data/dokument/speichern/speicher_durchgang.h"

#include "kern/fehler.h"
#include "data/dokument/speicher_dienste.h"
#include "data/pdf/pdf_nachtrag.h"
#include "data/pdf/pdf_nachtrag_bearbeiten.h"
#include "data/pdf/pdf_objekte_zeichen.h"
#include "plattform/zukunft_ablauf.h"

#include <QtConcurrent/QtConcurrentRun>
#include <utility>

namespace velmor::speicher_durchgang {

namespace {

// Whether the bytes end in an end marker, white space after it aside.
bool endetMitEof(QByteArrayView b) {
    qsizetype ende = b.size();
    while (ende > 0 && (b[ende - 1] == ' ' || (b[ende - 1] >= '\t' && b[ende - 1] <= '\r')))
        --ende;
    return b.first(ende).endsWith("%%EOF");
}

// Whether a tolerant pass is skipped for this failure: one of the file's
// format, or a service this build lacks. Any other failure ends the save.
bool uebergehbar(std::exception_ptr fehler) {
    try {
        std::rethrow_exception(fehler);
    } catch (const FormatFehler&) {
        return true;
    } catch (const DienstFehlt&) {
        return true;
    } catch (...) {
        return false;
    }
}

// One pass as the worker calls it: with the bytes, and the save's basis
// when it has one.
using Aufruf = std::function<PdfNachtrag(const QByteArray&, const std::shared_ptr<const PdfRoh>&)>;

zukunft::Ablauf<void> durchgangLaufen(std::shared_ptr<SpeicherStand> stand, QString name, bool tolerant,
                                      Aufruf f) {
    QFuture<PdfNachtrag> arbeit = QtConcurrent::run([alt = stand->daten, basis = stand->basis, f = std::move(f)]() mutable {
        // The worker's share of the bytes is gone before its result is
        // handed back, so the update is appended to them in place.
        const QByteArray datei = std::move(alt);
        PdfNachtrag nachtrag = f(datei, basis);
        nachtragPruefen(datei.size(), nachtrag);
        return nachtrag;
    });
    try {
        const PdfNachtrag nachtrag = co_await zukunft::warten(arbeit);
        nachtrag.anhaengenAn(stand->daten);
        co_return;
    } catch (...) {
        if (!tolerant || !uebergehbar(std::current_exception()))
            throw;
    }
    stand->uebersprungen.append(name);
}

}  // namespace

void ergebnisPruefen(const QByteArray& alt, const QByteArray& neu, bool inkrementell,
                     const std::shared_ptr<const PdfRoh>& basis) {
    if (inkrementell && !neu.isEmpty() && !neu.startsWith(alt))
        throw FormatFehler(QStringLiteral("Nachtrag verändert die Datei davor"));
    endePruefen(alt.size(), neu, inkrementell, basis);
}

void endePruefen(qsizetype altGroesse, const QByteArray& neu, bool inkrementell,
                 const std::shared_ptr<const PdfRoh>& basis) {
    if (neu.isEmpty())
        throw FormatFehler(QStringLiteral("Leeres Ergebnis"));
    // A file cut short may still end in an older, complete version; only its
    // own end marker and cross-reference section show the update whole.
    if (!endetMitEof(neu))
        throw FormatFehler(QStringLiteral("Kein Dateiende"));
    qint64 startxref = 0;
    try {
        startxref = PdfRoh(neu, basis).startxref();
    } catch (const FormatFehler&) {
        throw;
    } catch (const Fehler& e) {
        throw FormatFehler(e.meldung());
    }
    if (inkrementell && neu.size() > altGroesse && startxref < altGroesse)
        throw FormatFehler(QStringLiteral("Nachtrag ohne eigenen Querverweis"));
}

void nachtraegePruefen(const QByteArray& daten, const std::shared_ptr<const PdfRoh>& basis, int seiten) {
    const auto unlesbar = [] { return ZustandsFehler(QStringLiteral("Gespeicherte Datei ist nicht lesbar")); };
    if (!basis || !endetMitEof(daten))
        throw unlesbar();
    try {
        const PdfRoh roh(daten, basis);
        if (!roh.aufBasis())
            throw unlesbar();
        // Each object the updates name starts with its own header where they
        // say, and ends.
        const QByteArrayView text(daten);
        for (auto it = roh.versaetze().cbegin(); it != roh.versaetze().cend(); ++it) {
            if (it.value() < roh.suchAb())
                continue;
            if (it.value() >= text.size())
                throw unlesbar();
            const QByteArray kopf = QByteArray::number(it.key()) + ' ' + QByteArray::number(roh.generation(it.key()));
            qsizetype i = it.value() + kopf.size();
            if (!text.sliced(it.value()).startsWith(kopf) || i >= text.size() ||
                !pdf_objekte::zeichen::istPdfLeer(text[i]))
                throw unlesbar();
            while (i < text.size() && pdf_objekte::zeichen::istPdfLeer(text[i]))
                ++i;
            if (!text.sliced(i).startsWith("obj") || !roh.objektRoh(it.key()))
                throw unlesbar();
        }
        // The catalog leads to a page tree of all the pages.
        const auto verweis = [](const std::optional<QByteArray>& dict, QByteArrayView schluessel) {
            const std::optional<QByteArray> wert = dict ? pdf_nachtrag::eintragWert(*dict, schluessel) : std::nullopt;
            return wert ? pdf_objekte::zeichen::verweisAb(*wert, 0, wert->size()) : std::nullopt;
        };
        const auto wurzel = verweis(roh.trailer(), "/Root");
        const std::optional<QByteArray> katalog = wurzel ? roh.dict(wurzel->nummer) : std::nullopt;
        // The tree's root is an object of its own, or written into the
        // catalog, where the engine finds it as well.
        std::optional<QByteArray> knoten;
        if (const auto baum = verweis(katalog, "/Pages"))
            knoten = roh.dict(baum->nummer);
        else if (const std::optional<QByteArray> direkt = katalog ? pdf_nachtrag::eintragWert(*katalog, "/Pages")
                                                                  : std::nullopt;
                 direkt && direkt->trimmed().startsWith("<<"))
            knoten = direkt->trimmed();
        const std::optional<QByteArray> anzahl = knoten ? pdf_nachtrag::eintragWert(*knoten, "/Count") : std::nullopt;
        if (!anzahl || anzahl->trimmed() != QByteArray::number(seiten))
            throw unlesbar();
    } catch (const ZustandsFehler&) {
        throw;
    } catch (const Fehler&) {
        throw unlesbar();
    }
}

void nachtragPruefen(qsizetype basisGroesse, const PdfNachtrag& nachtrag) {
    if (nachtrag.leer())
        return;
    if (nachtrag.basisGroesse() != basisGroesse)
        throw FormatFehler(QStringLiteral("Nachtrag passt nicht zur Datei"));
    const QByteArray& b = nachtrag.bytes();
    // An update cut short may still end in the file's older, complete
    // version; only its own end marker and cross-reference section show it
    // whole.
    if (!b.trimmed().endsWith("%%EOF"))
        throw FormatFehler(QStringLiteral("Kein Dateiende"));
    const qsizetype marke = b.lastIndexOf("startxref");
    qsizetype i = marke + 9;
    while (marke >= 0 && i < b.size() && QChar::isSpace(static_cast<uchar>(b[i])))
        ++i;
    qsizetype ende = i;
    while (ende < b.size() && ende - i < 18 && b[ende] >= '0' && b[ende] <= '9')
        ++ende;
    bool ok = false;
    const qint64 versatz = marke < 0 ? -1 : b.mid(i, ende - i).toLongLong(&ok);
    if (!ok || versatz < basisGroesse || versatz >= basisGroesse + b.size() ||
        !b.mid(versatz - basisGroesse, 4).startsWith("xref"))
        throw FormatFehler(QStringLiteral("Nachtrag ohne eigenen Querverweis"));
}

NachtragsDurchgang alsNachtrag(EigenerDurchgang f) {
    return [f = std::move(f)](const QByteArray& alt) {
        const QByteArray neu = f(alt);
        if (neu.constData() == alt.constData() || neu == alt)
            return PdfNachtrag();
        if (neu.isEmpty())
            throw FormatFehler(QStringLiteral("Leeres Ergebnis"));
        if (!neu.startsWith(alt))
            throw FormatFehler(QStringLiteral("Nachtrag verändert die Datei davor"));
        return PdfNachtrag(neu.mid(alt.size()), alt.size());
    };
}

QFuture<void> eigenerDurchgang(std::shared_ptr<SpeicherStand> stand, const QString& name, bool tolerant,
                               NachtragsDurchgang f) {
    return durchgangLaufen(std::move(stand), name, tolerant,
                           [f = std::move(f)](const QByteArray& datei, const std::shared_ptr<const PdfRoh>&) {
                               return f(datei);
                           });
}

QFuture<void> eigenerDurchgang(std::shared_ptr<SpeicherStand> stand, const QString& name, bool tolerant,
                               RohDurchgang f) {
    return durchgangLaufen(std::move(stand), name, tolerant,
                           [f = std::move(f)](const QByteArray& datei, const std::shared_ptr<const PdfRoh>& basis) {
                               return f(PdfRoh(datei, basis));
                           });
}

QFuture<void> eigenerDurchgang(std::shared_ptr<SpeicherStand> stand, const QString& name, bool tolerant,
                               EigenerDurchgang f) {
    return eigenerDurchgang(std::move(stand), name, tolerant, alsNachtrag(std::move(f)));
}

namespace {

// What the worker hands back: the bytes with every update appended, the
// passes it skipped, and the failure that ended the run, if one did.
struct Gruppenergebnis {
    QByteArray daten;
    QStringList uebersprungen;
    std::exception_ptr fehler;
};

zukunft::Ablauf<void> gruppeLaufen(std::shared_ptr<SpeicherStand> stand, QList<RohSchritt> schritte) {
    // The bytes go to the worker and come back with the updates: held in
    // one place only, each update is appended to them in place.
    QFuture<Gruppenergebnis> arbeit =
        QtConcurrent::run([daten = std::move(stand->daten), basis = stand->basis, schritte]() mutable {
            Gruppenergebnis e{std::move(daten), {}, nullptr};
            std::optional<PdfRoh> roh;
            for (const RohSchritt& schritt : std::as_const(schritte)) {
                try {
                    if (!roh)
                        roh.emplace(e.daten, basis);
                    const PdfNachtrag nachtrag = schritt.f(*roh);
                    nachtragPruefen(e.daten.size(), nachtrag);
                    if (!nachtrag.leer()) {
                        // Read again by the next pass: its file is this one.
                        roh.reset();
                        nachtrag.anhaengenAn(e.daten);
                    }
                } catch (...) {
                    if (!schritt.tolerant || !uebergehbar(std::current_exception())) {
                        e.fehler = std::current_exception();
                        break;
                    }
                    e.uebersprungen.append(schritt.name);
                }
            }
            return e;
        });
    Gruppenergebnis e = co_await zukunft::warten(arbeit);
    stand->daten = std::move(e.daten);
    stand->uebersprungen += e.uebersprungen;
    if (e.fehler)
        std::rethrow_exception(e.fehler);
}

}  // namespace

QFuture<void> eigeneDurchgaenge(std::shared_ptr<SpeicherStand> stand, QList<RohSchritt> schritte) {
    return gruppeLaufen(std::move(stand), std::move(schritte));
}

}  // namespace velmor::speicher_durchgang
