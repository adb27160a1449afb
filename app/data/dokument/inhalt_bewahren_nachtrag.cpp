#include "data/dokument/inhalt_bewahren_nachtrag.h"

#include "data/pdf/pdf_nachtrag.h"
#include "data/pdf/pdf_nachtrag_bearbeiten.h"
#include "data/pdf/pdf_objekte.h"
#include "kern/fehler.h"

#include <QHash>
#include <QSet>
#include <algorithm>
#include <cmath>
#include <limits>

namespace velmor::inhalt_bewahren {

namespace {

bool leer(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\0'; }

bool trenner(char c) { return inhaltTrenner(c); }

[[noreturn]] void unlesbar() { throw FormatFehler(QStringLiteral("Seiteninhalt nicht lesbar")); }

// Past the array whose "[" stands at `start` (strings inside skipped).
qsizetype arrayEnde(QByteArrayView text, qsizetype start) {
    int tiefe = 0;
    for (qsizetype i = start; i < text.size();) {
        const char c = text.at(i);
        if (c == '(' || (c == '<' && (i + 1 >= text.size() || text.at(i + 1) != '<'))) {
            i = pdf_nachtrag::stringTokenEnde(text, i);
            continue;
        }
        if (c == '[')
            ++tiefe;
        else if (c == ']' && --tiefe == 0)
            return i + 1;
        ++i;
    }
    return text.size();
}

using Wort = InhaltWort;

// An operand and the stream that holds it: a page's streams are one
// content, and a producer may end a stream between the operands and their
// operator (Ghostscript does).
struct Operand {
    qsizetype strom = 0;
    Wort wort;
};

// The state the showing operators depend on; saved and restored with the
// graphics state.
struct TextZustand {
    QByteArray schrift;
    double groesse = 0;
    double zeichenAbstand = 0;
    double wortAbstand = 0;
    double skalierung = 100;
};

struct Bearbeitung {
    qsizetype start = 0, ende = 0;
    QByteArray durch;
};

// Whether a string token holds at least one byte.
bool nichtLeer(QByteArrayView t) {
    if (t.startsWith('('))
        return t.size() > 2;
    return std::any_of(t.begin() + 1, t.end() - 1, [](char c) { return !leer(c); });
}

std::optional<double> zahl(QByteArrayView t) {
    bool ok = false;
    const double z = t.toByteArray().toDouble(&ok);
    return ok && std::isfinite(z) ? std::optional(z) : std::nullopt;
}

// The parts of a Tj or TJ operand: its strings and numbers in order; none
// when it does not read.
std::optional<QList<PdfWert>> zeigeTeile(QByteArrayView operand) {
    PdfWert wert;
    try {
        wert = PdfParser(operand.toByteArray()).wert();
    } catch (const FormatFehler&) {
        return std::nullopt;
    }
    if (const std::shared_ptr<const PdfListe> liste = wert.liste())
        return QList<PdfWert>(liste->cbegin(), liste->cend());
    return QList<PdfWert>{wert};
}

// The advance of a removed showing operator along the baseline, in
// thousandths of the font size, as a TJ number gives it (negative: to the
// right); none when the font cannot be measured.
std::optional<double> vorschubVon(QByteArrayView inhalt, const Wort& operand, const TextZustand& z,
                                  const Messen& messen) {
    if (z.groesse == 0)
        return std::nullopt;
    const std::optional<QList<PdfWert>> teile = zeigeTeile(inhalt.sliced(operand.start, operand.ende - operand.start));
    if (!teile)
        return std::nullopt;
    double vorschub = 0;  // text space, before horizontal scaling
    for (const PdfWert& t : *teile) {
        if (const PdfZeichenkette* s = t.zeichenkette()) {
            const std::optional<Vorschub> v = messen(z.schrift, s->bytes);
            if (!v)
                return std::nullopt;
            vorschub += v->breite * z.groesse + v->zeichen * z.zeichenAbstand + v->leerzeichen * z.wortAbstand;
        } else if (const std::optional<double> n = t.zahl()) {
            vorschub -= *n / 1000 * z.groesse;
        }
    }
    return -vorschub / z.groesse * 1000;
}

// The operand of a Tj or TJ with the codes that start from `von` to before
// `bis` along the baseline taken out, each run of them replaced by a move
// of its advance as the font's widths give it: the codes around keep their
// places for every reader. Places are measured as the engine measures
// them, with each width in whole thousandths. None when the operand cannot
// be read or measured, or no code starts there.
std::optional<QByteArray> geschnitten(QByteArrayView operand, const TextZustand& z, const Messen& messen, double von,
                                      double bis) {
    if (z.groesse <= 0 || std::abs(z.skalierung - 100) > 1e-9)
        return std::nullopt;
    const std::optional<QList<PdfWert>> gelesen = zeigeTeile(operand);
    if (!gelesen)
        return std::nullopt;
    const QList<PdfWert>& teile = *gelesen;
    const double toleranz = 0.01 * z.groesse;
    double ort = 0;        // as the engine places the codes
    double weg = 0;        // advance of the codes taken out so far, not yet written
    bool imSchnitt = false;
    int geschnitten = 0;
    bool anfangGetroffen = false, endeGetroffen = !std::isfinite(bis);
    QByteArray aus = "[";
    const auto wegSchreiben = [&] {
        if (imSchnitt)
            aus += ' ' + QByteArray::number(-weg / z.groesse * 1000, 'f', 4) + ' ';
        imSchnitt = false;
        weg = 0;
    };
    for (const PdfWert& t : std::as_const(teile)) {
        if (const std::optional<double> n = t.zahl()) {
            ort -= *n / 1000 * z.groesse;
            if (imSchnitt)
                weg -= *n / 1000 * z.groesse;
            else
                aus += ' ' + pdf_objekte::pdfWertText(t) + ' ';
            continue;
        }
        const PdfZeichenkette* s = t.zeichenkette();
        if (!s)
            return std::nullopt;
        const std::optional<Vorschub> ganz = messen(z.schrift, s->bytes);
        if (!ganz || !ganz->schneidbar || ganz->zeichen <= 0 || s->bytes.size() % ganz->zeichen != 0)
            return std::nullopt;
        const qsizetype bytes = s->bytes.size() / ganz->zeichen;
        QByteArray behalten;
        for (qsizetype i = 0; i < s->bytes.size(); i += bytes) {
            const QByteArray code = s->bytes.mid(i, bytes);
            const std::optional<Vorschub> v = messen(z.schrift, code);
            if (!v)
                return std::nullopt;
            const double extra = v->zeichen * z.zeichenAbstand + v->leerzeichen * z.wortAbstand;
            const bool schnitt = ort >= von - toleranz && ort < bis - toleranz;
            // The cut must begin and end where codes begin: elsewhere the
            // places the plan names are not this operator's.
            anfangGetroffen = anfangGetroffen || std::abs(ort - von) < toleranz;
            endeGetroffen = endeGetroffen || std::abs(ort - bis) < toleranz;
            if (schnitt != imSchnitt) {
                if (!behalten.isEmpty())
                    aus += '<' + behalten.toHex() + '>';
                behalten.clear();
                if (imSchnitt)
                    wegSchreiben();
                imSchnitt = schnitt;
            }
            if (schnitt) {
                weg += v->breite * z.groesse + extra;
                ++geschnitten;
            } else {
                behalten += code;
            }
            ort += std::trunc(v->breite * 1000 + 1e-6) / 1000 * z.groesse + extra;
        }
        if (!behalten.isEmpty())
            aus += '<' + behalten.toHex() + '>';
    }
    wegSchreiben();
    if (geschnitten == 0 || !anfangGetroffen || !endeGetroffen)
        return std::nullopt;
    return aus + "] TJ";
}

}  // namespace

bool inhaltTrenner(char c) {
    return leer(c) || c == '(' || c == ')' || c == '<' || c == '>' || c == '[' || c == ']' || c == '{' || c == '}' ||
           c == '/' || c == '%';
}

std::optional<InhaltWort> naechstesWort(QByteArrayView inhalt, qsizetype ab) {
    const qsizetype n = inhalt.size();
    qsizetype i = ab;
    while (i < n) {
        const char c = inhalt.at(i);
        if (leer(c)) {
            ++i;
            continue;
        }
        if (c == '%') {
            while (i < n && inhalt.at(i) != '\n' && inhalt.at(i) != '\r')
                ++i;
            continue;
        }
        InhaltWort w{i, i + 1};
        if (c == '(' || (c == '<' && (i + 1 >= n || inhalt.at(i + 1) != '<')))
            w.ende = pdf_nachtrag::stringTokenEnde(inhalt, i);
        else if (c == '<')
            w.ende = pdf_nachtrag::dictEnde(inhalt, i);
        else if (c != '[' && c != ']' && c != '{' && c != '}' && c != '>' && c != ')')
            while (w.ende < n && !inhaltTrenner(inhalt.at(w.ende)))
                ++w.ende;
        return w;
    }
    return std::nullopt;
}

QList<QByteArray> ohneTexte(const QList<QByteArray>& stroeme, const Plan& plan, const Messen& messen) {
    QHash<int, double> weg;
    for (const auto& [stelle, groesse] : plan.weg)
        weg.insert(stelle, groesse);
    QHash<int, Plan::Schnitt> schnitte;
    for (const Plan::Schnitt& s : plan.schnitte)
        schnitte.insert(s.stelle, s);
    // The new objects left out because their operator kept what they draw.
    QSet<int> neuWeg;
    // The engine's new stream follows the page's own and holds no object
    // that goes.
    const qsizetype eigene = plan.neue > 0 ? stroeme.size() - 1 : stroeme.size();
    if (eigene < 0)
        unlesbar();

    QList<QByteArray> aus = stroeme;
    TextZustand z;
    QList<TextZustand> gesichert;
    int textObjekte = 0;
    // The advance of the last removed operator, kept while the next
    // operator may build on it: (stream, its edit, advance or none).
    struct Offen {
        qsizetype strom = 0, bearbeitung = 0;
        std::optional<double> vorschub;
    };
    std::optional<Offen> offen;
    QList<QList<Bearbeitung>> bearbeitungen(eigene);
    // The operands since the last operator (at most a few are kept), also
    // across the end of a stream.
    QList<Operand> operanden;
    auto text = [&](const Operand& o) {
        return QByteArrayView(stroeme[o.strom]).sliced(o.wort.start, o.wort.ende - o.wort.start);
    };

    for (qsizetype s = 0; s < eigene; ++s) {
        const QByteArray& inhalt = stroeme[s];
        const qsizetype n = inhalt.size();
        for (qsizetype i = 0; i < n;) {
            const std::optional<Wort> gelesen = naechstesWort(inhalt, i);
            if (!gelesen)
                break;
            Wort w = *gelesen;
            const char c = inhalt.at(w.start);
            bool operand = true;
            if (c == '[') {
                w.ende = arrayEnde(inhalt, w.start);
            } else if (c == ']' || c == '>' || c == ')' || c == '{' || c == '}') {
                operand = false;
            } else if (c != '(' && c != '<' && c != '/') {
                const QByteArrayView t = QByteArrayView(inhalt).sliced(w.start, w.ende - w.start);
                operand = (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || t == "true" || t == "false" ||
                          t == "null";
            }
            i = std::max(w.ende, w.start + 1);
            if (operand) {
                operanden.append({s, w});
                if (operanden.size() > 8)
                    operanden.removeFirst();
                continue;
            }
            if (c == ']' || c == '>' || c == ')' || c == '{' || c == '}') {
                operanden.clear();
                continue;
            }
            const QByteArrayView op = QByteArrayView(inhalt).sliced(w.start, w.ende - w.start);
            auto arg = [&](qsizetype k) -> QByteArrayView {
                // The k-th operand from the end (0: the last).
                if (k >= operanden.size())
                    return {};
                return text(operanden[operanden.size() - 1 - k]);
            };
            const bool zeigt = op == "Tj" || op == "TJ" || op == "'" || op == "\"";
            if (zeigt && offen && offen->vorschub && (op == "Tj" || op == "TJ")) {
                // The operator goes on from where the removed one ended.
                bearbeitungen[offen->strom][offen->bearbeitung].durch +=
                    " [" + QByteArray::number(*offen->vorschub, 'f', 4) + "] TJ ";
            } else if (zeigt && offen && !offen->vorschub && (op == "Tj" || op == "TJ")) {
                unlesbar();
            }
            if (op != "Tf" && op != "Tc" && op != "Tw" && op != "q" && op != "Q" && op != "cm" && op != "g" &&
                op != "G" && op != "rg" && op != "RG" && op != "k" && op != "K" && op != "cs" && op != "CS" &&
                op != "sc" && op != "SC" && op != "scn" && op != "SCN" && op != "gs" && op != "Tr" && op != "Tz" &&
                op != "Ts" && op != "TL")
                offen.reset();
            if (op == "BI") {
                // Inline image data runs to the first "EI" standing alone.
                qsizetype ei = inhalt.indexOf("EI", w.ende);
                while (ei > 0 && ei + 2 < n && !trenner(inhalt.at(ei + 2)))
                    ei = inhalt.indexOf("EI", ei + 2);
                i = ei < 0 ? n : ei + 2;
            } else if (op == "q") {
                if (gesichert.size() < 4096)
                    gesichert.append(z);
            } else if (op == "Q") {
                if (!gesichert.isEmpty())
                    z = gesichert.takeLast();
            } else if (op == "Tf" && operanden.size() >= 2 && arg(1).startsWith('/')) {
                z.schrift = arg(1).toByteArray();
                z.groesse = zahl(arg(0)).value_or(0);
            } else if (op == "Tc" && !operanden.isEmpty()) {
                z.zeichenAbstand = zahl(arg(0)).value_or(z.zeichenAbstand);
            } else if (op == "Tw" && !operanden.isEmpty()) {
                z.wortAbstand = zahl(arg(0)).value_or(z.wortAbstand);
            } else if (op == "Tz" && !operanden.isEmpty()) {
                z.skalierung = zahl(arg(0)).value_or(z.skalierung);
            } else if (zeigt && !operanden.isEmpty()) {
                if (op == "\"" && operanden.size() >= 3) {
                    z.wortAbstand = zahl(arg(2)).value_or(z.wortAbstand);
                    z.zeichenAbstand = zahl(arg(1)).value_or(z.zeichenAbstand);
                }
                const QByteArrayView text = arg(0);
                // The engine makes a text object of an operator that shows
                // something in a font: a string with bytes, or an array
                // with a string.
                const bool objekt = !z.schrift.isEmpty() &&
                                    (op == "TJ" ? text.startsWith('[') && (text.contains('(') || text.contains('<'))
                                                : (text.startsWith('(') || text.startsWith('<')) && nichtLeer(text));
                if (objekt) {
                    const int stelle = textObjekte++;
                    if (const auto it = weg.constFind(stelle); it != weg.cend()) {
                        if (!std::isnan(*it) && std::abs(*it - z.groesse) > 0.001 * std::max(1.0, std::abs(z.groesse)))
                            unlesbar();
                        // Cut where the plan says so, and where that works:
                        // the operand stands in the operator's own stream.
                        const auto schnitt = schnitte.constFind(stelle);
                        const std::optional<QByteArray> rest =
                            schnitt != schnitte.cend() && (op == "Tj" || op == "TJ") && operanden.last().strom == s
                                ? geschnitten(arg(0), z, messen, schnitt->von, schnitt->bis)
                                : std::nullopt;
                        if (rest) {
                            bearbeitungen[s].append({operanden.last().wort.start, w.ende, *rest});
                            for (const int n : schnitt->neue)
                                neuWeg.insert(n);
                            offen.reset();
                            operanden.clear();
                            continue;
                        }
                        const Operand von = op == "\"" && operanden.size() >= 3 ? operanden[operanden.size() - 3]
                                                                                 : operanden.last();
                        QByteArray durch = " ";
                        if (op == "'")
                            durch = " T* ";
                        else if (op == "\"")
                            durch = " " + arg(2).toByteArray() + " Tw " + arg(1).toByteArray() + " Tc T* ";
                        // Operands in earlier streams go from there to
                        // their stream's end; the operator's stream takes
                        // the replacement.
                        for (qsizetype f = von.strom; f < s; ++f) {
                            const qsizetype ab = f == von.strom ? von.wort.start : 0;
                            bearbeitungen[f].append({ab, stroeme[f].size(), " "});
                        }
                        bearbeitungen[s].append({von.strom == s ? von.wort.start : 0, w.ende, durch});
                        const Operand& zuletzt = operanden.last();
                        offen = Offen{s, bearbeitungen[s].size() - 1,
                                      vorschubVon(stroeme[zuletzt.strom], zuletzt.wort, z, messen)};
                    }
                }
            }
            operanden.clear();
        }
    }
    if (plan.alte >= 0 && textObjekte != plan.alte)
        unlesbar();
    for (qsizetype s = 0; s < eigene; ++s) {
        // Back to front, so the places before stay valid.
        const QList<Bearbeitung>& b = bearbeitungen[s];
        for (auto it = b.crbegin(); it != b.crend(); ++it)
            aus[s].replace(it->start, it->ende - it->start, it->durch);
    }
    if (!neuWeg.isEmpty() && plan.neue > 0) {
        // The new stream without them: each stands at its own place, no
        // operator builds on another.
        Plan neuePlan{-1, 0, {}, {}};
        for (const int n : std::as_const(neuWeg))
            neuePlan.weg.append({n, std::numeric_limits<double>::quiet_NaN()});
        aus.last() = ohneTexte({stroeme.last()}, neuePlan, messen).first();
    }
    return aus;
}

}  // namespace velmor::inhalt_bewahren
