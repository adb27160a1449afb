#include "data/formular/formular_rechnen.h"

#include "l10n/sprache.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <cmath>
#include <limits>

namespace velmor::formular_rechnen {

namespace {

// Script whitespace is Unicode whitespace, as in JavaScript; the operation
// name is ASCII word characters only. The operand list of new Array(…) or
// […] ends at the first ")" or "]" outside a quoted name, so that names
// such as "Betrag (netto)" or "Posten[1]" read back as they were written.
const QRegularExpression& afSimple() {
    static const QRegularExpression re(
        QStringLiteral(R"re(AFSimple_Calculate\s*\(\s*["']([A-Za-z0-9_]+)["']\s*,\s*(?:)re"
                       R"re(new\s+Array\s*\(((?:"(?:[^"\\]|\\.)*"|'(?:[^'\\]|\\.)*'|[^)"'])*)\))re"
                       R"re(|\[((?:"(?:[^"\\]|\\.)*"|'(?:[^'\\]|\\.)*'|[^\]"'])*)\])re"
                       R"re(|["']([^"']*)["']))re"),
        QRegularExpression::UseUnicodePropertiesOption);
    return re;
}

// A quoted name ends at the quote that opened it, so that names holding the
// other quote character ("Kunde's Betrag") read back whole.
const QRegularExpression& zeichenkette() {
    static const QRegularExpression re(QStringLiteral(R"re("((?:[^"\\]|\\.)*)"|'((?:[^'\\]|\\.)*)')re"));
    return re;
}

bool bekannteArt(const QString& art) {
    static const QStringList arten{QStringLiteral("SUM"), QStringLiteral("PRD"), QStringLiteral("AVG"),
                                   QStringLiteral("MIN"), QStringLiteral("MAX")};
    return arten.contains(art);
}

// The text of a quoted name: \" , \' and \\ stand for the character itself
// (the writer escapes exactly these); every other backslash sequence stays.
QString entschluesselt(const QString& inhalt) {
    QString text;
    text.reserve(inhalt.size());
    for (qsizetype i = 0; i < inhalt.size(); ++i) {
        const QChar c = inhalt[i];
        if (c == u'\\' && i + 1 < inhalt.size()) {
            const QChar n = inhalt[i + 1];
            if (n == u'"' || n == u'\'' || n == u'\\') {
                text += n;
                ++i;
                continue;
            }
        }
        text += c;
    }
    return text;
}

double rechnen(const QString& art, const QList<double>& zahlen) {
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    if (art == u"PRD") {
        double p = 1;
        for (double z : zahlen)
            p *= z;
        return p;
    }
    if (art == u"MIN" || art == u"MAX") {
        double r = zahlen.first();
        for (double z : zahlen) {
            if (std::isnan(z) || std::isnan(r))
                return nan;
            r = art == u"MIN" ? std::min(r, z) : std::max(r, z);
        }
        return r;
    }
    double summe = 0;
    for (double z : zahlen)
        summe += z;
    return art == u"AVG" ? summe / zahlen.size() : summe;
}

// Digits with an optional point and an optional exponent, at least one
// digit before the exponent: "12", "1.5", ".5", "5.", "1e-3".
bool dezimalzahl(QStringView s) {
    qsizetype i = 0, ziffern = 0;
    const auto istZiffer = [&](qsizetype k) { return k < s.size() && s[k] >= u'0' && s[k] <= u'9'; };
    while (istZiffer(i))
        ++i, ++ziffern;
    if (i < s.size() && s[i] == u'.')
        for (++i; istZiffer(i); ++i)
            ++ziffern;
    if (ziffern == 0)
        return false;
    if (i < s.size() && (s[i] == u'e' || s[i] == u'E')) {
        ++i;
        if (i < s.size() && (s[i] == u'+' || s[i] == u'-'))
            ++i;
        if (!istZiffer(i))
            return false;
        while (istZiffer(i))
            ++i;
    }
    return i == s.size();
}

}  // namespace

QList<QPair<QString, QString>> operationen() {
    return {
        {QStringLiteral("SUM"), sprache::tr("Summe")},
        {QStringLiteral("PRD"), sprache::tr("Produkt")},
        {QStringLiteral("AVG"), sprache::tr("Mittelwert")},
        {QStringLiteral("MIN"), sprache::tr("Minimum")},
        {QStringLiteral("MAX"), sprache::tr("Maximum")},
    };
}

std::optional<Berechnung> berechnungLesen(const QString& skript) {
    const QRegularExpressionMatch m = afSimple().match(skript);
    if (!m.hasMatch())
        return std::nullopt;
    const QString art = m.captured(1).toUpper();
    if (!bekannteArt(art))
        return std::nullopt;
    QStringList namen;
    if (m.hasCaptured(2) || m.hasCaptured(3)) {
        auto it = zeichenkette().globalMatch(m.hasCaptured(2) ? m.captured(2) : m.captured(3));
        while (it.hasNext()) {
            const QRegularExpressionMatch z = it.next();
            const QString name = entschluesselt(z.hasCaptured(1) ? z.captured(1) : z.captured(2));
            if (!name.isEmpty())
                namen << name;
        }
    } else {
        for (const QString& teil : m.captured(4).split(u',')) {
            const QString name = teil.trimmed();
            if (!name.isEmpty())
                namen << name;
        }
    }
    if (namen.isEmpty())
        return std::nullopt;
    return Berechnung{art, namen};
}

QString berechnungJs(const Berechnung& berechnung) {
    QStringList zitate;
    for (QString name : berechnung.felder) {
        name.replace(u'\\', QStringLiteral("\\\\")).replace(u'"', QStringLiteral("\\\""));
        zitate << QStringLiteral("\"") + name + QStringLiteral("\"");
    }
    return QStringLiteral("AFSimple_Calculate(\"") + berechnung.art + QStringLiteral("\", new Array(") +
           zitate.join(QStringLiteral(", ")) + QStringLiteral("));");
}

FeldWerte neuBerechnen(const QList<FormFeldZeiger>& felder, const FeldWerte& werte,
                       const QStringList& reihenfolge) {
    // One hash operation per field where possible: this runs on every value
    // change with all fields of the document.
    QHash<QString, QString> aktuell;
    aktuell.reserve(felder.size());
    for (auto it = felder.crbegin(); it != felder.crend(); ++it)
        aktuell.insert((*it)->name, (*it)->wert);  // the first field of a name wins
    QHash<QString, std::optional<Berechnung>> rechnungen;
    QStringList rechenNamen;  // in the order names first received a calculation
    for (const FormFeldZeiger& feld : felder) {
        if (!feld->berechnung)
            continue;
        std::optional<Berechnung>& b = rechnungen[feld->name];
        if (!b)
            rechenNamen << feld->name;
        b = feld->berechnung;  // a later field of the name replaces it
    }
    if (rechnungen.isEmpty())
        return werte;

    for (auto it = werte.cbegin(); it != werte.cend(); ++it)
        if (it.value())
            aktuell.insert(it.key(), *it.value());
    FeldWerte ergebnis = werte;

    QStringList folge;
    for (const QString& name : reihenfolge)
        if (rechnungen.contains(name))
            folge << name;
    const QSet<QString> vorgegeben(reihenfolge.begin(), reihenfolge.end());
    for (const QString& name : rechenNamen)
        if (!vorgegeben.contains(name))
            folge << name;

    // One pass, no repetition: this is what keeps cycles finite.
    for (const QString& name : folge) {
        const Berechnung& b = **rechnungen.constFind(name);
        QList<double> zahlen;
        bool komma = false, punkt = false;
        for (const QString& operand : b.felder) {
            const auto wert = aktuell.constFind(operand);
            if (wert == aktuell.cend())
                continue;
            komma = komma || wert->contains(u',');
            punkt = punkt || wert->contains(u'.');
            if (operand == name)
                continue;
            if (const auto zahl = zahlLesen(*wert))
                zahlen << *zahl;
        }
        const QString neu = zahlen.isEmpty() ? QString() : zahlSchreiben(komma || !punkt, rechnen(b.art, zahlen));
        if (neu != aktuell.value(name)) {
            aktuell.insert(name, neu);
            ergebnis.insert(name, neu);
        }
    }
    return ergebnis;
}

std::optional<double> zahlLesen(const QString& eingabe) {
    // Runs for every operand of every calculation on each value change, so
    // the clean-up is a plain scan rather than a regular expression.
    QString t;
    t.reserve(eingabe.size());
    for (qsizetype i = 0; i < eingabe.size(); ++i) {
        const QChar c = eingabe[i];
        if (c.isSpace() || c == u'€' || c == u'$' || c == u'%')
            continue;
        if ((c == u'e' || c == u'E') && i + 2 < eingabe.size() && eingabe[i + 1].toUpper() == u'U' &&
            eingabe[i + 2].toUpper() == u'R') {
            i += 2;
            continue;
        }
        t += c;
    }
    if (t.isEmpty())
        return std::nullopt;
    const bool komma = t.contains(u','), punkt = t.contains(u'.');
    if (komma && punkt) {
        if (t.lastIndexOf(u'.') < t.lastIndexOf(u',')) {
            t.remove(u'.');
            t.replace(u',', u'.');
        } else {
            t.remove(u',');
        }
    } else if (punkt) {
        static const QRegularExpression tausender(QStringLiteral(R"(^-?\d{1,3}(\.\d{3})+$)"));
        if (tausender.match(t).hasMatch())
            t.remove(u'.');
    } else if (komma) {
        t.replace(u',', u'.');
    }
    const bool negativ = t.startsWith(u'-');
    const QStringView rest = QStringView(t).mid(t.startsWith(u'-') || t.startsWith(u'+') ? 1 : 0);
    if (rest == u"NaN")
        return std::numeric_limits<double>::quiet_NaN();
    if (rest == u"Infinity")
        return negativ ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    if (!dezimalzahl(rest))
        return std::nullopt;
    // toDouble reads in the C locale; out of range it gives ±inf or 0.
    return t.toDouble();
}

QString zahlSchreiben(bool dezimalKomma, double wert) {
    static const QRegularExpression nullen(QStringLiteral(R"(\.?0+$)"));
    if (!std::isfinite(wert))
        return {};
    QString t = QString::number(wert, 'f', 2);
    if (t.contains(u'.')) {
        const QRegularExpressionMatch m = nullen.match(t);
        if (m.hasMatch())
            t.remove(m.capturedStart(), m.capturedLength());
    }
    if (t == u"-0")
        t = QStringLiteral("0");
    if (dezimalKomma)
        t.replace(u'.', u',');
    return t;
}

}  // namespace velmor::formular_rechnen
