#include "data/formular/formular_skripte.h"

#include "kern/fehler.h"
#include "data/pdf/pdf_nachtrag.h"
#include "data/pdf/pdf_objekte.h"
#include "data/pdf/pdf_objekte_zeichen.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace velmor::formular_skripte {

namespace {

// The dictionary an object body begins with; none when it begins otherwise.
std::optional<QByteArray> dictVon(const std::optional<QByteArray>& koerper) {
    if (!koerper || !koerper->startsWith("<<"))
        return std::nullopt;
    return koerper->left(pdf_nachtrag::dictEnde(*koerper, 0));
}

// Index just after the one value that begins at `start` (after white space);
// `start` itself where a closing delimiter stands.
qsizetype wertEnde(const QByteArray& text, qsizetype start) {
    if (start >= text.size() || QByteArrayView(">])}").contains(text[start]))
        return start;
    PdfParser parser(text, start);
    parser.wert();
    return parser.pos();
}

// The text of the first /T string of a dictionary. Every occurrence of the
// key followed by a string counts, whether or not it is the field's own.
std::optional<QString> titelIn(const QByteArray& dict) {
    static const QRegularExpression titel(QStringLiteral(R"(/T\s*(?=[(<]))"));
    QRegularExpressionMatchIterator treffer = titel.globalMatch(QString::fromLatin1(dict));
    while (treffer.hasNext()) {
        const qsizetype start = treffer.next().capturedEnd();
        if (QByteArrayView(dict).sliced(start).startsWith("<<"))
            continue;
        try {
            // Through the object reader, so that nested parentheses and
            // UTF-8 strings read as they do at load.
            PdfParser parser(dict, start);
            const PdfWert wert = parser.wert();
            if (const PdfZeichenkette* z = wert.zeichenkette())
                return z->text();
        } catch (const FormatFehler&) {
        }
    }
    return std::nullopt;
}

// The dictionary with `eintrag` put before its final ">>".
QByteArray mitEintrag(QByteArray dict, const QByteArray& eintrag) {
    const qsizetype ende = dict.lastIndexOf(">>");
    return dict.replace(ende, 2, ' ' + eintrag + " >>");
}

// Inserts " /CO [refs]" right after the "<<" of a direct /AcroForm
// dictionary; a catalog whose /AcroForm is a reference stays as it is. An
// order the dictionary already holds goes, so that no key appears twice.
QByteArray mitRechenfolge(const QByteArray& katalog, const QByteArrayList& verweise) {
    static const QByteArray schluessel = "/AcroForm";
    static const QRegularExpression altesCo(QStringLiteral(R"(\s*/CO\s*(\[[^\]]*\]|\d+\s+\d+\s+R))"));
    const qsizetype a = katalog.indexOf(schluessel);
    if (a < 0)
        return katalog;
    const qsizetype wert = a + schluessel.size();
    const qsizetype auf = katalog.indexOf("<<", wert);
    if (auf < 0 || katalog.sliced(wert, auf - wert).contains('R'))
        return katalog;
    const qsizetype zu = pdf_nachtrag::dictEnde(katalog, auf);
    const QString acroForm = QString::fromLatin1(katalog.sliced(auf + 2, zu - auf - 2)).remove(altesCo);
    return katalog.left(auf + 2) + " /CO [" + verweise.join(' ') + ']' + acroForm.toLatin1() + katalog.mid(zu);
}

// References to the fields named in `namen`: the first object in table
// order whose full name it is.
QByteArrayList feldVerweise(const SkriptZiel& ziel, const QStringList& namen) {
    const QSet<QString> gesucht(namen.begin(), namen.end());
    QHash<QString, qint64> tabelle;
    for (const qint64 nummer : ziel.nummern) {
        if (tabelle.size() == gesucht.size())
            break;
        const QString name = _nameIn(nummer, ziel.objekt);
        if (gesucht.contains(name) && !tabelle.contains(name))
            tabelle.insert(name, nummer);
    }
    QByteArrayList verweise;
    for (const QString& name : namen)
        if (tabelle.contains(name))
            verweise << QByteArray::number(tabelle.value(name)) + " 0 R";
    return verweise;
}

// The data of an unfiltered stream as the object reader hands it runs up to
// "endstream", so it ends with the line end that precedes the keyword and is
// no part of the data: /Length says where the data ends, and without a
// usable /Length one line end goes.
QByteArray ohneZeilenende(QByteArray daten, std::optional<double> laenge) {
    if (laenge && *laenge >= 0 && *laenge <= double(daten.size()) && *laenge == std::floor(*laenge)) {
        daten.truncate(qsizetype(*laenge));
    } else if (daten.endsWith("\r\n")) {
        daten.chop(2);
    } else if (daten.endsWith('\n') || daten.endsWith('\r')) {
        daten.chop(1);
    }
    return daten;
}

}  // namespace

// ---- Reading ----

FormularSkripte formularSkripteAus(const PdfObjekte& objekte) {
    SkriptQuelle<PdfWert> q;
    if (const std::optional<PdfVerweis> wurzel = objekte.wurzel())
        q.katalog = PdfWert(*wurzel);
    q.eintrag = [&objekte](const PdfWert& wert, const QString& schluessel) -> std::optional<PdfWert> {
        const std::shared_ptr<const PdfDict> dict = objekte.dict(wert);
        const PdfWert* eintrag = dict ? dict->wert(schluessel.toLatin1()) : nullptr;
        return eintrag ? std::optional<PdfWert>(*eintrag) : std::nullopt;
    };
    q.istDict = [&objekte](const PdfWert& wert) { return objekte.dict(wert) != nullptr; };
    q.array = [&objekte](const PdfWert& wert) {
        const std::shared_ptr<const PdfListe> liste = objekte.array(wert);
        return liste ? *liste : PdfListe();
    };
    q.text = [&objekte](const PdfWert& wert) -> std::optional<QString> {
        const std::optional<PdfWert> aufgeloest = objekte.aufloesen(wert);
        const PdfZeichenkette* z = aufgeloest ? aufgeloest->zeichenkette() : nullptr;
        return z ? std::optional<QString>(z->text()) : std::nullopt;
    };
    q.stromDaten = [&objekte](const PdfWert& wert) -> std::optional<QByteArray> {
        const std::optional<PdfVerweis> verweis = wert.verweis();
        const std::shared_ptr<const PdfDict> dict = objekte.dict(wert);
        if (!verweis || !dict || !objekte.istStrom(verweis->nummer))
            return std::nullopt;
        if (dict->enthaelt("/Filter"))
            return objekte.stromDaten(verweis->nummer, maxSkriptBytes);
        // Room for the line end before "endstream".
        std::optional<QByteArray> daten = objekte.stromDaten(verweis->nummer, maxSkriptBytes + 2);
        if (!daten)
            return std::nullopt;
        const PdfWert* laenge = dict->wert("/Length");
        daten = ohneZeilenende(*daten, laenge ? objekte.zahl(*laenge) : std::nullopt);
        return daten->size() <= maxSkriptBytes ? daten : std::nullopt;
    };
    q.nummer = [](const PdfWert& wert) -> std::optional<qint64> {
        const std::optional<PdfVerweis> verweis = wert.verweis();
        return verweis ? std::optional<qint64>(verweis->nummer) : std::nullopt;
    };
    return formularSkripteLesen(q);
}

QString _alsText(const QByteArray& daten) {
    if (daten.startsWith("\xFE\xFF"))
        return pdf_objekte::zeichen::utf16BeText(QByteArrayView(daten).sliced(2));
    return QString::fromUtf8(daten);
}

// ---- Writing ----

QByteArray formularSkripteSchreiben(const QByteArray& daten, const FormularSkripte& skripte) {
    if (skripte.leer())
        return daten;
    const PdfRoh roh(daten);
    SkriptZiel ziel{.katalog = PdfRoh::verweis(roh.trailer(), "/Root"),
                    .groesse = roh.groesse(),
                    .nummern = _tabellenFolge(roh),
                    .objekt = [&roh](qint64 nummer) -> std::optional<QByteArray> {
                        try {
                            return roh.objekt(nummer);
                        } catch (const FormatFehler&) {
                            throw;
                        } catch (const Fehler&) {
                            // An object without "endobj" cannot be found.
                            return std::nullopt;
                        }
                    }};
    return roh.nachtragen(formularSkripteObjekte(ziel, skripte));
}

QList<qint64> _tabellenFolge(const PdfRoh& roh) {
    // Where the sections of the chain stand. An update appends its objects
    // before its own "xref", so an object belongs to the first section
    // after its offset.
    const QByteArray& text = roh.daten();
    std::vector<qint64> abschnitte;
    QSet<qint64> gesehen;
    for (qint64 lage = roh.startxref(); lage >= 0 && lage < text.size() && !gesehen.contains(lage);) {
        gesehen.insert(lage);
        abschnitte.push_back(lage);
        const qsizetype trailer = text.indexOf("trailer", lage);
        const qsizetype dict = trailer < 0 ? -1 : text.indexOf("<<", trailer);
        if (dict < 0)
            break;
        const QByteArrayView trailerText = QByteArrayView(text).sliced(dict, pdf_nachtrag::dictEnde(text, dict) - dict);
        const std::optional<qint64> vorher = pdf_objekte::zeichen::zahlNach(trailerText, "/Prev");
        if (!vorher)
            break;
        lage = *vorher;
    }
    std::sort(abschnitte.begin(), abschnitte.end());

    std::vector<std::pair<qint64, qint64>> folge;  // section, number
    folge.reserve(size_t(roh.versaetze().size()));
    for (auto it = roh.versaetze().cbegin(); it != roh.versaetze().cend(); ++it) {
        const auto abschnitt = std::upper_bound(abschnitte.begin(), abschnitte.end(), it.value());
        folge.emplace_back(abschnitt == abschnitte.end() ? std::numeric_limits<qint64>::max() : *abschnitt, it.key());
    }
    std::sort(folge.begin(), folge.end(), [](const auto& a, const auto& b) {
        return a.first != b.first ? a.first > b.first : a.second < b.second;
    });
    QList<qint64> nummern;
    nummern.reserve(qsizetype(folge.size()));
    for (const auto& [abschnitt, nummer] : folge)
        nummern << nummer;
    return nummern;
}

QString _nameIn(qint64 nummer, const std::function<std::optional<QByteArray>(qint64)>& objekt) {
    QStringList teile;
    qint64 aktuell = nummer;
    // A /Parent chain that leads back is cut where it closes, as the
    // engine names such a field.
    QSet<qint64> besucht;
    for (int schritt = 0; schritt < 16 && !besucht.contains(aktuell); ++schritt) {
        besucht.insert(aktuell);
        std::optional<QByteArray> dict;
        try {
            dict = dictVon(objekt(aktuell));
        } catch (const FormatFehler&) {
            // An unclosed dictionary elsewhere in the file names no field;
            // it must not cost the document its scripts.
        }
        if (!dict)
            break;
        if (const std::optional<QString> titel = titelIn(*dict))
            teile.prepend(*titel);
        else if (schritt == 0)
            return {};
        const std::optional<qint64> eltern = PdfRoh::verweis(*dict, "/Parent");
        if (!eltern)
            break;
        aktuell = *eltern;
    }
    return teile.join(u'.');
}

QByteArray _ohneEintrag(const QByteArray& dict) {
    static const QRegularExpression schluessel(QStringLiteral(R"(/JavaScript\s*)"));
    const QRegularExpressionMatch m = schluessel.match(QString::fromLatin1(dict));
    if (!m.hasMatch())
        return dict;
    // The value goes with its key whatever it is: a value left behind
    // would break the dictionary.
    const qsizetype ende = wertEnde(dict, m.capturedEnd());
    QByteArray ohne = dict;
    return ohne.remove(m.capturedStart(), ende - m.capturedStart());
}

QMap<qint64, QByteArray> formularSkripteObjekte(const SkriptZiel& ziel, const FormularSkripte& skripte) {
    if (skripte.leer())
        return {};
    if (!ziel.katalog)
        throw FormatFehler(QStringLiteral("Trailer ohne /Root"));
    const qint64 katalogNummer = *ziel.katalog;
    const std::optional<QByteArray> katalogDict = dictVon(ziel.objekt(katalogNummer));
    if (!katalogDict)
        throw FormatFehler(QStringLiteral("Katalog ist kein Dictionary"));
    QByteArray katalog = *katalogDict;
    QMap<qint64, QByteArray> neu;

    if (!skripte.rechenfolge.isEmpty()) {
        const QByteArrayList verweise = feldVerweise(ziel, skripte.rechenfolge);
        if (!verweise.isEmpty())
            katalog = mitRechenfolge(katalog, verweise);
    }

    if (!skripte.js.isEmpty()) {
        qint64 naechste = ziel.groesse;
        QByteArrayList eintraege;
        for (auto it = skripte.js.cbegin(); it != skripte.js.cend(); ++it) {
            const qint64 nummer = naechste++;
            neu.insert(nummer, "<< /S /JavaScript /JS " + pdf_nachtrag::pdfText(it.value()) + " >>");
            eintraege << pdf_nachtrag::pdfText(it.key()) + ' ' + QByteArray::number(nummer) + " 0 R";
        }
        const qint64 baum = naechste++;
        neu.insert(baum, "<< /Names [" + eintraege.join(' ') + "] >>");
        const QByteArray verweis = "/JavaScript " + QByteArray::number(baum) + " 0 R";

        static const QRegularExpression namenDict(QStringLiteral(R"(/Names\s*<<)"));
        static const QRegularExpression namenSchluessel(QStringLiteral(R"(/Names(?![A-Za-z0-9_.#-]))"));
        const QString katalogText = QString::fromLatin1(katalog);
        if (const std::optional<qint64> k = PdfRoh::verweis(katalog, "/Names")) {
            const QByteArray alt = dictVon(ziel.objekt(*k)).value_or("<< >>");
            neu.insert(*k, mitEintrag(_ohneEintrag(alt), verweis));
        } else if (const auto d = namenDict.match(katalogText); d.hasMatch()) {
            const qsizetype start = d.capturedEnd() - 2;
            const qsizetype ende = pdf_nachtrag::dictEnde(katalog, start);
            katalog.replace(start, ende - start, mitEintrag(_ohneEintrag(katalog.sliced(start, ende - start)), verweis));
        } else if (namenSchluessel.match(katalogText).hasMatch()) {
            throw FormatFehler(QStringLiteral("/Names des Katalogs ist kein Dictionary"));
        } else {
            katalog = mitEintrag(katalog, "/Names << " + verweis + " >>");
        }
    }

    // The catalog is always written anew, even when its text is unchanged.
    neu.insert(katalogNummer, katalog);
    return neu;
}

}  // namespace velmor::formular_skripte
