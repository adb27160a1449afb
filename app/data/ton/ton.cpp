/*
 * Turns Sound streams of PDF annotations into WAV bytes and WAV bytes back into Sound streams,
 * with TonDaten as the common form between the two. Reading runs from velmorToeneLesen over the
 * pages to tonLesen, ausPdfTon and wavSchreiben; the recordings of one call share a byte budget.
 * Writing runs from tonNachtrag to umbauen, wavLesen and pdfTonStrom, and collects changed and new
 * objects in one PdfAenderungen that becomes a single update. PDF holds 16-bit samples with the
 * high byte first and WAV with the low byte first, so both directions swap the bytes.
 */
#include "data/ton/ton.h"

#include "data/pdf/pdf_nachtrag_bearbeiten.h"
#include "kern/fehler.h"

#include <QtEndian>
#include <algorithm>
#include <cmath>
#include <zlib.h>

namespace velmor::ton {

namespace {

// `max` bounds the decoded data; `gelesen` receives its size, and
// `stromFehlt` whether the stream data could not be had.
std::optional<QByteArray> tonLesen(const PdfObjekte& objekte, const PdfDict& anmerkung, qint64 max,
                                   qint64& gelesen, bool& stromFehlt) {
    // Only an indirect reference is accepted, because the stream is looked up by its object
    // number.
    const PdfWert* ton = anmerkung.wert("/Sound");
    if (!ton || !ton->verweis())
        return std::nullopt;
    const qint64 nummer = ton->verweis()->nummer;
    const auto dict = objekte.dict(PdfWert(*ton->verweis()));
    if (!dict || !objekte.istStrom(nummer))
        return std::nullopt;
    auto daten = objekte.stromDaten(nummer, max);
    // Lets the caller tell stream data that could not be had, perhaps for want of budget, from
    // data that was read but is no usable recording.
    stromFehlt = !daten;
    if (!daten)
        return std::nullopt;
    // Set before the samples are judged, so a stream that ausPdfTon refuses still counts against
    // the budget. On the earlier returns the value stays as the caller set it.
    gelesen = daten->size();
    // Unfiltered data is handed over up to "endstream"; its /Length leaves
    // out the line end before it, which would else be one more sample.
    const PdfWert* laenge = dict->enthaelt("/Filter") ? nullptr : dict->wert("/Length");
    // With a /Filter the /Length counts the packed bytes and says nothing about `daten`, so
    // `laenge` is null then. A /Length that is negative or not below the data's size cuts nothing.
    if (const auto n = laenge ? objekte.zahl(*laenge) : std::nullopt; n && *n >= 0 && *n < daten->size())
        daten->truncate(static_cast<qsizetype>(*n));
    const auto tonDaten = ausPdfTon(*dict, *daten);
    if (!tonDaten)
        return std::nullopt;
    return wavSchreiben(*tonDaten);
}

// WAV numbers are little-endian whatever the byte order of the machine, hence the conversion
// instead of a plain copy; u16 does the same.
void u32(QByteArray& ziel, quint32 wert) {
    char puffer[4];
    qToLittleEndian(wert, puffer);
    ziel.append(puffer, 4);
}

void u16(QByteArray& ziel, quint16 wert) {
    char puffer[2];
    qToLittleEndian(wert, puffer);
    ziel.append(puffer, 2);
}

}  // namespace

QMap<int, QList<std::optional<QByteArray>>> velmorToeneLesen(const QByteArray& pdf, qsizetype* ueberBudget) {
    QMap<int, QList<std::optional<QByteArray>>> toene;
    // A file may hold many streams that each inflate to the limit: what was
    // read counts against one budget, and once a read no longer fits no
    // later stream is even inflated.
    qint64 rest = maxToeneGesamt;
    bool erschoepft = false;
    qsizetype ausgelassen = 0;
    const PdfObjekte objekte = PdfObjekte::text(pdf);
    // The position in this list is the key of the result. A page that cannot be read is skipped
    // but keeps its number, and a page without own sound annotations gets no key, as `toene[i]`
    // creates one only on append.
    const QList<qint64> seiten = objekte.seitenNummern();
    for (int i = 0; i < seiten.size(); ++i) {
        const auto seite = objekte.dict(PdfWert(PdfVerweis{seiten[i]}));
        if (!seite)
            continue;
        const PdfWert* annots = seite->wert("/Annots");
        const auto liste = annots ? objekte.array(*annots) : nullptr;
        if (!liste)
            continue;
        for (const PdfWert& eintrag : *liste) {
            const auto anmerkung = objekte.dict(eintrag);
            if (!anmerkung || !anmerkung->enthaelt("/VelmorDaten"))
                continue;
            // A comment saved without a recording stays a placeholder; it
            // takes its (empty) place, so that the later recordings stay
            // with their comments.
            const PdfWert* subtyp = anmerkung->wert("/Subtype");
            // Tested before the subtype, so that a placeholder takes its place whatever /Subtype
            // it has; umbauen sets /Sound only when it fills one in.
            if (anmerkung->enthaelt("/VelmorTon")) {
                toene[i].append(std::nullopt);
                continue;
            }
            if (!subtyp || !subtyp->istName("/Sound"))
                continue;
            if (erschoepft || rest <= 0) {
                // From here on each further sound gets an empty place and is counted, so places
                // and comments still match. Four recordings of 67,108,864 bytes use up the
                // 268,435,456 exactly; a fifth ends here with `rest` at 0.
                erschoepft = true;
                toene[i].append(std::nullopt);
                ++ausgelassen;
                continue;
            }
            // With 10,000,000 bytes left, a stream may decode to that much only, although the
            // limit for a single one is higher.
            const qint64 max = std::min(maxTonStrom, rest);
            qint64 gelesen = 0;
            bool stromFehlt = false;
            std::optional<QByteArray> wav = tonLesen(objekte, *anmerkung, max, gelesen, stromFehlt);
            // `gelesen` is still 0 when no data was had, so a failed read costs no budget.
            rest -= gelesen;
            // A read the shrunken budget may have cut short: this and all
            // later recordings stay without data.
            if (stromFehlt && max < maxTonStrom) {
                // If the full maxTonStrom was on offer, the failure lies with that stream alone:
                // it stays empty, is not counted as left out, and reading goes on with the next.
                erschoepft = true;
                ++ausgelassen;
            }
            toene[i].append(std::move(wav));
        }
    }
    if (ueberBudget)
        *ueberBudget = ausgelassen;
    return toene;
}

std::optional<TonDaten> ausPdfTon(const PdfDict& dict, const QByteArray& daten) {
    // An entry without a numeric value counts as absent, so /C and /B then fall back to their
    // defaults.
    const auto zahl = [&](QByteArrayView schluessel) -> std::optional<double> {
        const PdfWert* w = dict.wert(schluessel);
        return w ? w->zahl() : std::nullopt;
    };
    TonDaten ton;
    const auto rate = zahl("/R");
    // The bounds keep the conversion to int defined. A rate that is missing, not finite or too
    // large becomes 0, which the check below refuses.
    ton.rate = rate && std::isfinite(*rate) && std::abs(*rate) < 1e9 ? static_cast<int>(std::lround(*rate)) : 0;
    const auto kanaele = zahl("/C");
    // Absent and unusable differ here: without /C there is one channel, while a value out of
    // bounds gives 0 and so no recording. /B works alike with 8 as its default.
    ton.kanaele = kanaele ? (std::isfinite(*kanaele) && std::abs(*kanaele) < 1e6 ? static_cast<int>(*kanaele) : 0) : 1;
    const auto bits = zahl("/B");
    ton.bits = bits ? (std::isfinite(*bits) && std::abs(*bits) < 1e6 ? static_cast<int>(*bits) : 0) : 8;
    const PdfWert* e = dict.wert("/E");
    const QByteArray kodierung = e && e->name() ? e->name()->name : QByteArrayLiteral("/Raw");
    if (ton.rate <= 0 || ton.kanaele <= 0 || (ton.bits != 8 && ton.bits != 16) ||
        (kodierung != "/Raw" && kodierung != "/Signed"))
        return std::nullopt;
    // The WAV header holds the channels and a frame's size in 16 bits and the
    // bytes per second in 32: a recording that does not fit is no recording
    // rather than one whose header says something else than its samples.
    if (qint64(ton.kanaele) * (ton.bits / 8) > 0xFFFF || qint64(ton.rate) * ton.kanaele * (ton.bits / 8) > 0xFFFFFFFFLL)
        return std::nullopt;
    QByteArray proben = daten;
    if (ton.bits == 16) {
        // After the swap the high byte is at i + 1. /Raw is unsigned, and flipping its top bit
        // moves the midpoint to zero: the bytes 80 00 become 00 80, then 00 00. An odd last byte
        // is left alone here and goes with the cut to whole blocks.
        for (qsizetype i = 0; i + 1 < proben.size(); i += 2) {
            std::swap(proben[i], proben[i + 1]);
            if (kodierung == "/Raw")
                proben[i + 1] = static_cast<char>(static_cast<quint8>(proben[i + 1]) ^ 0x80);
        }
    } else if (kodierung == "/Signed") {
        // WAV holds 8-bit samples unsigned, so signed ones are shifted by half the range: silence
        // 0x00 becomes 0x80.
        for (char& b : proben)
            b = static_cast<char>(static_cast<quint8>(b) ^ 0x80);
    }
    // At least 1, as the checks above leave one channel or more and 8 or 16 bits. Stereo with 16
    // bits has blocks of 4 bytes, so 10 bytes are cut to 8.
    const int block = ton.blockGroesse();
    proben.truncate(proben.size() - proben.size() % block);
    ton.daten = proben;
    return ton;
}

QByteArray wavSchreiben(const TonDaten& ton) {
    const auto laenge = static_cast<quint32>(ton.daten.size());
    QByteArray wav;
    wav.reserve(44 + ton.daten.size());
    wav.append("RIFF");
    // The RIFF size leaves out its own 8 leading bytes, so 36 of the 44 header bytes count.
    u32(wav, laenge + 36);
    wav.append("WAVEfmt ");
    // The size of the "fmt " body that follows: 16 bytes up to the bits per sample. The format 1
    // after it means PCM.
    u32(wav, 16);
    u16(wav, 1);
    u16(wav, static_cast<quint16>(ton.kanaele));
    u32(wav, static_cast<quint32>(ton.rate));
    // Bytes per second: 44,100 stereo samples of 16 bits give 44,100 * 4 = 176,400. For values
    // from ausPdfTon the product fits, as it refuses larger ones.
    u32(wav, static_cast<quint32>(ton.rate) * static_cast<quint32>(ton.blockGroesse()));
    u16(wav, static_cast<quint16>(ton.blockGroesse()));
    u16(wav, static_cast<quint16>(ton.bits));
    wav.append("data");
    u32(wav, laenge);
    wav.append(ton.daten);
    return wav;
}

std::optional<TonDaten> wavLesen(const QByteArray& wav) {
    if (wav.size() < 12 || !wav.startsWith("RIFF") || wav.mid(8, 4) != "WAVE")
        return std::nullopt;
    // Neither reader checks bounds. The loop condition covers the chunk header, and the length
    // tests on "fmt " cover the fields read from its body.
    const auto u32Bei = [&](qsizetype i) { return qFromLittleEndian<quint32>(wav.constData() + i); };
    const auto u16Bei = [&](qsizetype i) { return qFromLittleEndian<quint16>(wav.constData() + i); };
    // The -1 stays when no usable "fmt " chunk comes, and the check after the loop then refuses
    // the file.
    int format = -1, kanaele = 0, bits = 0;
    quint32 rate = 0;
    std::optional<std::pair<qsizetype, qsizetype>> daten;  // start, length
    qsizetype pos = 12;
    while (wav.size() - pos >= 8) {
        const QByteArray id = wav.mid(pos, 4);
        const qsizetype rest = wav.size() - pos - 8;
        const quint32 angabe = u32Bei(pos + 4);
        // A "data" chunk that claims 1000 bytes where 600 follow gets 600. The length thus never
        // passes the end, and a chunk that runs to the end also ends the walk.
        const qsizetype laenge = angabe != 0 && angabe <= quint64(rest) ? qsizetype(angabe) : rest;
        const qsizetype koerper = pos + 8;
        if (id == "fmt " && laenge >= 16) {
            format = u16Bei(koerper);
            kanaele = u16Bei(koerper + 2);
            rate = u32Bei(koerper + 4);
            bits = u16Bei(koerper + 14);
            // The sub-format starts 24 bytes into the body and its first two bytes hold the format
            // code, so at least 26 bytes are needed.
            if (format == 0xFFFE && laenge >= 26)
                format = u16Bei(koerper + 24);
        } else if (id == "data") {
            daten = {koerper, laenge};
        }
        // A body of 5 bytes moves on by 8 + 5 + 1. Without the pad byte at the end of the file,
        // `pos` lands one past it; the signed difference in the loop condition is then negative
        // and the loop ends.
        pos = koerper + laenge + (laenge % 2);
    }
    if (format != 1 || !daten || kanaele < 1 || rate < 1 || rate > quint32(INT_MAX) || (bits != 8 && bits != 16))
        return std::nullopt;
    TonDaten ton{.rate = int(rate), .kanaele = kanaele, .bits = bits};
    const qsizetype block = ton.blockGroesse();
    // The length is rounded down to whole blocks. The block is not 0, because channels and bits
    // were checked above.
    ton.daten = wav.mid(daten->first, daten->second - daten->second % block);
    return ton;
}

std::chrono::microseconds tonDauer(const TonDaten& ton) {
    const qint64 block = ton.blockGroesse();
    // A default TonDaten has rate 0; this keeps the division below defined.
    if (ton.rate < 1 || block < 1)
        return std::chrono::microseconds(0);
    // Multiplying before dividing keeps the fraction of a second: 88,200 bytes at 44,100 Hz,
    // stereo, 16 bits give 500,000 µs. What is left below one microsecond is dropped.
    return std::chrono::microseconds(qint64(ton.daten.size()) * 1'000'000 / (qint64(ton.rate) * block));
}

std::optional<std::chrono::microseconds> wavDauer(const QByteArray& wav) {
    const std::optional<TonDaten> ton = wavLesen(wav);
    return ton ? std::optional(tonDauer(*ton)) : std::nullopt;
}

QByteArray _bytesTauschen(QByteArrayView bytes) {
    // A copy of its own, so the caller's bytes stay as they are.
    QByteArray neu(bytes.data(), bytes.size());
    char* d = neu.data();
    for (qsizetype i = 0; i + 1 < neu.size(); i += 2)
        std::swap(d[i], d[i + 1]);
    return neu;
}

std::pair<QByteArray, QByteArray> pdfTonStrom(const TonDaten& ton) {
    const QByteArray proben = ton.bits == 16 ? _bytesTauschen(ton.daten) : ton.daten;
    // Both input and output of compress2: first the room in the buffer, here the worst case for
    // this input, then the size really written, to which the buffer is cut.
    uLongf groesse = compressBound(uLong(proben.size()));
    QByteArray gepackt(qsizetype(groesse), Qt::Uninitialized);
    if (compress2(reinterpret_cast<Bytef*>(gepackt.data()), &groesse,
                  reinterpret_cast<const Bytef*>(proben.constData()), uLong(proben.size()), 9) != Z_OK)
        throw Fehler(QStringLiteral("Ton lässt sich nicht packen"));
    gepackt.truncate(qsizetype(groesse));
    // Must match what ausPdfTon reads: swapped 16-bit samples are /Signed, untouched unsigned
    // 8-bit samples are /Raw. /Length is left to the caller, who has to add the size of the packed
    // data.
    const QByteArray dict = "/Type /Sound /R " + QByteArray::number(ton.rate) + " /C " +
                            QByteArray::number(ton.kanaele) + " /B " + QByteArray::number(ton.bits) + " /E " +
                            (ton.bits == 16 ? "/Signed" : "/Raw") + " /Filter /FlateDecode";
    return {gepackt, dict};
}

namespace {

// The placeholder of one annotation dictionary turned into a sound
// annotation whose stream is a new object of `aenderungen`; none when its
// id names no usable recording.
std::optional<PdfDict> umbauen(const PdfDict& anmerkung, const QMap<QString, QByteArray>& toene,
                               PdfAenderungen& aenderungen) {
    const PdfWert* id = anmerkung.wert("/VelmorTon");
    if (!id || !id->zeichenkette())
        return std::nullopt;
    const auto wav = toene.constFind(id->zeichenkette()->text());
    if (wav == toene.constEnd())
        return std::nullopt;
    const std::optional<TonDaten> ton = wavLesen(*wav);
    if (!ton)
        return std::nullopt;
    const auto [strom, dict] = pdfTonStrom(*ton);
    // The stream object is created only after the id and the recording have passed, so a refused
    // placeholder leaves no unused object in the update.
    const qint64 nummer = aenderungen.neu("<< " + dict + " /Length " + QByteArray::number(strom.size()) +
                                          " >>\nstream\n" + strom + "\nendstream");
    // The other entries are kept, /VelmorDaten among them, by which velmorToeneLesen finds the
    // annotation again. Dropping /VelmorTon matters as much: with it the annotation would still
    // read as a placeholder without data.
    PdfDict neu;
    for (const auto& [schluessel, wert] : anmerkung) {
        if (schluessel != "/VelmorTon")
            neu.setzen(schluessel, wert);
    }
    neu.setzen("/Subtype", PdfNameWert{"/Sound"});
    neu.setzen("/Sound", PdfVerweis{nummer});
    neu.setzen("/Name", PdfNameWert{"/Speaker"});
    return neu;
}

// The value an object's text starts with, a dictionary cut at its end.
PdfWert objektWert(const QByteArray& text) {
    // A stream object's text goes on after its dictionary, so only the part up to the dictionary's
    // end goes to the parser.
    if (text.startsWith("<<"))
        return PdfParser(text.left(pdf_nachtrag::dictEnde(text, 0))).wert();
    return PdfParser(text).wert();
}

}  // namespace

PdfNachtrag tonNachtrag(const QByteArray& pdf, const QMap<QString, QByteArray>& toene) {
    // Both tests come before the file is parsed, so a save without recordings or placeholders
    // costs little.
    if (toene.isEmpty() || !pdf.contains("/VelmorTon"))
        return {};
    const PdfRoh roh(pdf);
    PdfAenderungen aenderungen(roh);
    // An object's text as this pass sees it: changed here, else the file's.
    const auto text = [&](qint64 nummer) {
        // Changes of this pass come first: an annotation listed twice is found without its
        // placeholder the second time, so it gets no second stream.
        std::optional<QByteArray> t = aenderungen.geaendert(nummer);
        return t ? t : roh.objekt(nummer);
    };
    for (const qint64 seite : pdf_nachtrag::seitenObjekte(roh)) {
        const std::optional<QByteArray> seitenText = text(seite);
        if (!seitenText || !seitenText->startsWith("<<"))
            continue;
        const std::shared_ptr<const PdfDict> seitenDict = objektWert(*seitenText).dict();
        const PdfWert* annots = seitenDict ? seitenDict->wert("/Annots") : nullptr;
        if (!annots)
            continue;
        const std::optional<PdfVerweis> arrayVerweis = annots->verweis();
        // /Annots may be the array itself or a reference to it. A referenced object that cannot be
        // had counts as an empty array.
        const PdfWert array = arrayVerweis ? objektWert(text(arrayVerweis->nummer).value_or("[]")) : *annots;
        const std::shared_ptr<const PdfListe> liste = array.liste();
        if (!liste)
            continue;
        // A copy to change, as the parsed list is const. It is written back only if an annotation
        // standing directly in the array was changed.
        PdfListe neueListe = *liste;
        bool direktGeaendert = false;
        for (PdfWert& eintrag : neueListe) {
            if (const std::optional<PdfVerweis> v = eintrag.verweis()) {
                const std::optional<QByteArray> t = text(v->nummer);
                if (!t || !t->startsWith("<<"))
                    continue;
                const std::shared_ptr<const PdfDict> dict = objektWert(*t).dict();
                if (!dict)
                    continue;
                // A referenced annotation is replaced under its own number, so the array pointing
                // to it needs no change.
                if (const std::optional<PdfDict> neu = umbauen(*dict, toene, aenderungen))
                    aenderungen.setzen(v->nummer, pdf_objekte::pdfWertText(*neu));
            } else if (const std::shared_ptr<const PdfDict> dict = eintrag.dict()) {
                if (std::optional<PdfDict> neu = umbauen(*dict, toene, aenderungen)) {
                    eintrag = PdfWert(std::move(*neu));
                    direktGeaendert = true;
                }
            }
        }
        if (!direktGeaendert)
            continue;
        // Only the object that holds the array is rewritten: the array's own if it has one, else
        // the page dictionary with the new list in it.
        if (arrayVerweis) {
            aenderungen.setzen(arrayVerweis->nummer, pdf_objekte::pdfWertText(PdfWert(neueListe)));
        } else {
            PdfDict neueSeite = *seitenDict;
            neueSeite.setzen("/Annots", PdfWert(neueListe));
            aenderungen.setzen(seite, pdf_objekte::pdfWertText(PdfWert(neueSeite)));
        }
    }
    return aenderungen.nachtrag();
}

QByteArray tonAnnotationenSchreiben(const QByteArray& pdf, const QMap<QString, QByteArray>& toene) {
    const PdfNachtrag nachtrag = tonNachtrag(pdf, toene);
    return nachtrag.leer() ? pdf : nachtrag.angehaengt(pdf);
}

QString dauerText(std::chrono::microseconds dauer) {
    // Part seconds are dropped and negative lengths count as 0: 83.9 s give "1:23". Minutes are
    // not turned into hours, so 3600 s give "60:00".
    const qint64 sekunden = std::max<qint64>(0, dauer.count() / 1'000'000);
    return QStringLiteral("%1:%2").arg(sekunden / 60).arg(sekunden % 60, 2, 10, QLatin1Char('0'));
}

}  // namespace velmor::ton
