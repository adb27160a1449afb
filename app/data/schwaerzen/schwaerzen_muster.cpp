// The patterns of personal data, their checks and the search that turns
// text ranges into page rectangles.
#include "data/schwaerzen/schwaerzen_muster.h"
#include "data/schwaerzen/treffer_marke.h"

#include "data/anmerkungen/text_einrasten.h"
#include "kern/fehler.h"
#include "plattform/ansicht_engine.h"
#include "plattform/engine_arbeiter.h"
#include "plattform/zukunft_vorab.h"

#include <QRegularExpression>
#include <QtConcurrent>
#include <algorithm>
#include <memory>

#define PCRE2_CODE_UNIT_WIDTH 16
#include <pcre2.h>

namespace velmor::schwaerzen_muster {

namespace {

// The pattern expressions, compiled once per process. PCRE's \d and \w
// match ASCII only without the Unicode option, which is what the patterns
// mean.
const QRegularExpression& ausdruck(const char* muster) {
    // One static per call site through the template below.
    static thread_local QHash<const char*, QRegularExpression> cache;
    auto it = cache.find(muster);
    if (it == cache.end())
        it = cache.insert(muster, QRegularExpression(QString::fromUtf8(muster)));
    return *it;
}

const char* const email = R"([A-Za-z0-9._%+\-]+@[A-Za-z0-9\-]+(?:\.[A-Za-z0-9\-]+)*\.[A-Za-z]{2,})";
const char* const telefon = R"((?<![\w+])(?:\+|0)[\d \t/\-()]{5,}\d(?!\w))";
const char* const iban = R"((?<![A-Za-z0-9])[A-Z]{2}\d{2}(?:[ ]?[A-Z0-9]){11,30})";
const char* const karte = R"((?<![\w])\d(?:[ \-]?\d){12,18}(?![\w]))";
const char* const datum1 = R"((?<![\d.])(?:0?[1-9]|[12]\d|3[01])\.[ ]?(?:0?[1-9]|1[0-2])\.[ ]?(?:\d{4}|\d{2})(?![\d]))";
const char* const datum2 = R"((?<!\d)\d{4}-(?:0[1-9]|1[0-2])-(?:0[1-9]|[12]\d|3[01])(?!\d))";
const char* const datum3 =
    "(?<!\\d)(?:0?[1-9]|[12]\\d|3[01])\\.[ ]?(?:Januar|Februar|M\xC3\xA4rz|April|Mai|Juni|Juli|August|September|"
    "Oktober|November|Dezember|Jan|Feb|M\xC3\xA4r|Apr|Jun|Jul|Aug|Sept|Sep|Okt|Nov|Dez)\\.?[ ]\\d{4}";

int ziffern(const QString& s) {
    return int(std::count_if(s.begin(), s.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }));
}

// Every non-empty match, while the limit lasts.
template <typename F>
void jeder(const QRegularExpression& re, const QString& text, QList<TextSpanne>& aus, int grenze, F annehmen) {
    QRegularExpressionMatchIterator it = re.globalMatch(text);
    while (it.hasNext() && aus.size() < grenze) {
        const QRegularExpressionMatch m = it.next();
        if (m.capturedLength() == 0)
            continue;
        annehmen(m, aus);
    }
}

void alle(const QRegularExpression& re, const QString& text, QList<TextSpanne>& aus, int grenze) {
    jeder(re, text, aus, grenze, [](const QRegularExpressionMatch& m, QList<TextSpanne>& a) {
        a.append({int(m.capturedStart()), int(m.capturedEnd())});
    });
}

// The user's own term, matched by PCRE2 itself: QRegularExpression takes a
// match that stops at the engine's limits (an expression such as
// "(.*.*)*\\d" on a line of text) for no match, so the search would report
// fewer hits than the text holds and leave those places unmarked. Compiled
// as QRegularExpression compiles it with the case-insensitive Unicode
// options; any failure of a match ends the search with a format error.
void eigeneTreffer(const QString& muster, const QString& text, QList<TextSpanne>& aus, int grenze) {
    int fehler = 0;
    PCRE2_SIZE stelle = 0;
    const std::unique_ptr<pcre2_code, decltype(&pcre2_code_free)> code(
        pcre2_compile(reinterpret_cast<PCRE2_SPTR>(muster.utf16()), PCRE2_SIZE(muster.size()),
                      PCRE2_UTF | PCRE2_UCP | PCRE2_CASELESS, &fehler, &stelle, nullptr),
        &pcre2_code_free);
    if (!code)
        throw FormatFehler(QStringLiteral("Ungültiger Ausdruck"));
    const std::unique_ptr<pcre2_match_data, decltype(&pcre2_match_data_free)> daten(
        pcre2_match_data_create_from_pattern(code.get(), nullptr), &pcre2_match_data_free);
    const auto* zeichen = reinterpret_cast<PCRE2_SPTR>(text.utf16());
    const auto laenge = PCRE2_SIZE(text.size());
    PCRE2_SIZE ab = 0;
    uint32_t optionen = 0;
    while (ab <= laenge && aus.size() < grenze) {
        const int rc = pcre2_match(code.get(), zeichen, laenge, ab, optionen, daten.get(), nullptr);
        if (rc == PCRE2_ERROR_NOMATCH && optionen != 0) {
            // No other match where the empty one stood: on by one
            // character, a surrogate pair whole.
            optionen = 0;
            ++ab;
            if (ab < laenge && QChar::isLowSurrogate(text.at(qsizetype(ab)).unicode()))
                ++ab;
            continue;
        }
        if (rc == PCRE2_ERROR_NOMATCH)
            return;
        if (rc < 0)
            throw FormatFehler(QStringLiteral("Der Ausdruck ist für diesen Text zu aufwendig"));
        const PCRE2_SIZE* v = pcre2_get_ovector_pointer(daten.get());
        ab = v[1];
        // After an empty match the same place is tried once more for a
        // match that is not empty, as a global search does.
        optionen = v[1] == v[0] ? PCRE2_NOTEMPTY_ATSTART | PCRE2_ANCHORED : 0;
        if (v[1] > v[0])
            aus.append({int(v[0]), int(v[1])});
    }
}

}  // namespace

QString text(SchwaerzMuster muster) {
    static const char* const namen[] = {"email", "telefon", "iban", "kreditkarte", "datum"};
    return QStringLiteral("SchwaerzMuster.") + QString::fromLatin1(namen[int(muster)]);
}

QString bezeichnung(SchwaerzMuster muster) {
    switch (muster) {
    case SchwaerzMuster::email:
        return QStringLiteral("E-Mail-Adressen");
    case SchwaerzMuster::telefon:
        return QStringLiteral("Telefon- und Faxnummern");
    case SchwaerzMuster::iban:
        return QStringLiteral("IBAN (Bankverbindung)");
    case SchwaerzMuster::kreditkarte:
        return QStringLiteral("Kreditkartennummern");
    case SchwaerzMuster::datum:
        return QStringLiteral("Datumsangaben");
    }
    return {};
}

QList<SchwaerzMuster> alle() {
    return {SchwaerzMuster::email, SchwaerzMuster::telefon, SchwaerzMuster::iban, SchwaerzMuster::kreditkarte,
            SchwaerzMuster::datum};
}

bool ibanGueltig(const QString& eingabe) {
    QString s = eingabe;
    s.remove(u' ');
    s = s.toUpper();
    static const QRegularExpression form(QStringLiteral("^[A-Z]{2}\\d{2}[A-Z0-9]+$"));
    if (s.size() < 15 || s.size() > 34 || !form.match(s).hasMatch())
        return false;
    const QString umgestellt = s.mid(4) + s.left(4);
    int rest = 0;
    for (QChar c : umgestellt) {
        if (c.isDigit())
            rest = (rest * 10 + c.digitValue()) % 97;
        else
            rest = (rest * 100 + (c.unicode() - u'A' + 10)) % 97;
    }
    return rest == 1;
}

bool luhnGueltig(const QString& text) {
    int summe = 0, stelle = 0;
    for (qsizetype i = text.size() - 1; i >= 0; --i) {
        const QChar c = text[i];
        if (c < u'0' || c > u'9')
            continue;
        int d = c.unicode() - u'0';
        if (stelle++ % 2 == 1) {
            d *= 2;
            if (d > 9)
                d -= 9;
        }
        summe += d;
    }
    return stelle > 0 && summe % 10 == 0;
}

QList<TextSpanne> musterBereiche(const QString& text, const QList<SchwaerzMuster>& muster, const QString& begriff,
                                 bool regulaer, int grenze) {
    QList<TextSpanne> b;
    for (SchwaerzMuster m : muster) {
        switch (m) {
        case SchwaerzMuster::email:
            alle(ausdruck(email), text, b, grenze);
            break;
        case SchwaerzMuster::telefon:
            jeder(ausdruck(telefon), text, b, grenze, [](const QRegularExpressionMatch& t, QList<TextSpanne>& a) {
                const int n = ziffern(t.captured());
                if (n >= 7 && n <= 15)
                    a.append({int(t.capturedStart()), int(t.capturedEnd())});
            });
            break;
        case SchwaerzMuster::iban:
            jeder(ausdruck(iban), text, b, grenze, [&text](const QRegularExpressionMatch& t, QList<TextSpanne>& a) {
                // A match that swallowed the capitals after it is cut back
                // group by group at spaces until a valid IBAN remains.
                const int start = int(t.capturedStart());
                int ende = int(t.capturedEnd());
                while (true) {
                    if (ibanGueltig(text.mid(start, ende - start))) {
                        a.append({start, ende});
                        return;
                    }
                    const int leer = int(text.lastIndexOf(u' ', ende - 1));
                    if (leer <= start)
                        return;
                    ende = leer;
                }
            });
            break;
        case SchwaerzMuster::kreditkarte:
            jeder(ausdruck(karte), text, b, grenze, [](const QRegularExpressionMatch& t, QList<TextSpanne>& a) {
                if (luhnGueltig(t.captured()))
                    a.append({int(t.capturedStart()), int(t.capturedEnd())});
            });
            break;
        case SchwaerzMuster::datum:
            alle(ausdruck(datum1), text, b, grenze);
            alle(ausdruck(datum2), text, b, grenze);
            alle(ausdruck(datum3), text, b, grenze);
            break;
        }
    }
    const QString eigen = begriff.trimmed();
    if (!eigen.isEmpty()) {
        eigeneTreffer(regulaer ? eigen : QRegularExpression::escape(eigen), text, b, grenze);
    }
    std::sort(b.begin(), b.end(), [](const TextSpanne& x, const TextSpanne& y) { return x.start < y.start; });
    QList<TextSpanne> zusammen;
    for (const TextSpanne& s : std::as_const(b)) {
        if (!zusammen.isEmpty() && s.start < zusammen.back().ende)
            zusammen.back().ende = std::max(zusammen.back().ende, s.ende);
        else
            zusammen.append(s);
    }
    return zusammen;
}

QList<PdfRechteck> bereichRechtecke(const QString& text, const QList<PdfRechteck>& boxen, const TextSpanne& bereich) {
    QList<PdfRechteck> gesammelt;
    const int ende = std::min<int>(bereich.ende, int(boxen.size()));
    for (int i = std::max(0, bereich.start); i < ende; ++i) {
        if (i < text.size() && text[i].isSpace())
            continue;
        const PdfRechteck& b = boxen[i];
        const PdfRechteck r{std::min(b.links, b.rechts), std::min(b.unten, b.oben), std::max(b.links, b.rechts),
                            std::max(b.unten, b.oben)};
        if (r.rechts - r.links > 0 && r.oben - r.unten > 0)
            gesammelt.append(r);
    }
    return text_einrasten::zeilenZusammenfassen(gesammelt);
}

MusterErgebnis musterSuchenIn(const QList<std::pair<QString, QList<PdfRechteck>>>& texte,
                              const QList<SchwaerzMuster>& muster, const QString& begriff, bool regulaer) {
    MusterErgebnis ergebnis;
    for (int i = 0; i < texte.size(); ++i) {
        const auto& [text, boxen] = texte[i];
        if (text.isEmpty())
            continue;
        const int rest = maxTreffer - ergebnis.treffer;
        if (rest <= 0) {
            ergebnis.begrenzt = true;
            break;
        }
        const QList<TextSpanne> bereiche = musterBereiche(text, muster, begriff, regulaer, rest);
        if (bereiche.size() >= rest)
            ergebnis.begrenzt = true;
        for (const TextSpanne& b : bereiche) {
            const QList<PdfRechteck> rechtecke = bereichRechtecke(text, boxen, b);
            if (rechtecke.isEmpty())
                continue;
            for (const PdfRechteck& r : rechtecke)
                ergebnis.flaechen[i].append(trefferMarke(r));
            ++ergebnis.treffer;
        }
    }
    return ergebnis;
}

QFuture<QList<std::pair<QString, QList<PdfRechteck>>>> seitenTexteLesen(const QList<MusterSeite>& seiten) {
    return EngineArbeiter::instanz().ausfuehren([seiten] {
        QList<std::pair<QString, QList<PdfRechteck>>> aus;
        for (const MusterSeite& s : seiten) {
            SeitenZeichen z;
            try {
                z = ansicht_engine::seitenText(EngineArbeiter::dokument(s.handle), s.index);
            } catch (const ZustandsFehler&) {
            }
            aus.append({z.text, z.zeichenBoxen});
        }
        return aus;
    });
}

QFuture<MusterErgebnis> musterSuchen(const QList<MusterSeite>& seiten, const QList<SchwaerzMuster>& muster,
                                     const QString& begriff, bool regulaer) {
    // The texts come from the model's own pages (never from a view that
    // may still be rendering); the matching runs on a background worker,
    // so that neither the engine nor the window waits for a slow
    // expression. The engine's future is handed to the window's thread
    // first: then() on it could meet the moment the job finishes.
    QFuture<QList<std::pair<QString, QList<PdfRechteck>>>> texte = seitenTexteLesen(seiten);
    return zukunft::danachImPool(texte,
                                 [muster, begriff, regulaer](const QList<std::pair<QString, QList<PdfRechteck>>>& t) {
                                     return musterSuchenIn(t, muster, begriff, regulaer);
                                 });
}

}  // namespace velmor::schwaerzen_muster
