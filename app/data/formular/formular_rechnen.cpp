#include "data/formular/formular_rechnen.h"

#include "l10n/sprache.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <cmath>
#include <limits>

namespace velmor::formular_rechnen {

namespace {

// A linear reader of the one call the system understands:
//   AFSimple_Calculate("ART", new Array("a", "b")) or [...] or "a, b".
// Script whitespace is Unicode whitespace, as in JavaScript; the operation
// name is ASCII word characters only. The operand list of new Array(…) or
// […] ends at the first ")" or "]" outside a quoted name, so that names
// such as "Betrag (netto)" or "Posten[1]" read back as they were written. A
// quoted name ends at the quote that opened it (a backslash takes the next
// character with it), so that names holding the other quote character
// ("Kunde's Betrag") read back whole. Each character is looked at a fixed
// number of times, so that lists of tens of thousands of operands read.
class AufrufLeser {
public:
    explicit AufrufLeser(QStringView text) : _t(text) {}

    // The calculation of the first call that has this form, if any. Calls
    // that do not read are passed over; once those attempts have looked at
    // a few times the script's length (only a crafted script gets there),
    // the reading ends without a calculation.
    std::optional<std::pair<QString, QStringList>> lesen() {
        static const QString name = QStringLiteral("AFSimple_Calculate");
        qsizetype gesehen = 0;
        for (qsizetype start = _t.indexOf(name); start >= 0 && gesehen <= 4 * _t.size();
             start = _t.indexOf(name, start + 1)) {
            _i = start + name.size();
            if (auto aufruf = _aufruf())
                return aufruf;
            gesehen += _i - start;
        }
        return std::nullopt;
    }

private:
    bool _zeichen(QChar c) {
        if (_i < _t.size() && _t[_i] == c) {
            ++_i;
            return true;
        }
        return false;
    }
    bool _wort(QStringView w) {
        if (!_t.sliced(_i).startsWith(w))
            return false;
        _i += w.size();
        return true;
    }
    // Whitespace; true when there was any.
    bool _leer() {
        const qsizetype anfang = _i;
        while (_i < _t.size() && _t[_i].isSpace())
            ++_i;
        return _i > anfang;
    }
    static bool istAnfuehrung(QChar c) { return c == u'"' || c == u'\''; }

    // A quoted name from its opening quote; the raw text between the quotes.
    std::optional<QString> _zitat() {
        const QChar quote = _t[_i++];
        const qsizetype anfang = _i;
        while (_i < _t.size() && _t[_i] != quote) {
            if (_t[_i] == u'\\') {
                // A backslash takes any next character but a line end.
                if (_i + 1 >= _t.size() || _t[_i + 1] == u'\n' || _t[_i + 1] == u'\r' ||
                    _t[_i + 1] == QChar(0x2028) || _t[_i + 1] == QChar(0x2029))
                    return std::nullopt;
                ++_i;
            }
            ++_i;
        }
        if (_i >= _t.size())
            return std::nullopt;
        return _t.sliced(anfang, _i++ - anfang).toString();
    }

    // The names of an operand list up to its closing `ende`; none when a
    // name is not closed or the list never ends.
    std::optional<QStringList> _liste(QChar ende) {
        QStringList zitate;
        while (_i < _t.size() && _t[_i] != ende) {
            if (istAnfuehrung(_t[_i])) {
                std::optional<QString> zitat = _zitat();
                if (!zitat)
                    return std::nullopt;
                zitate << *zitat;
            } else {
                ++_i;
            }
        }
        if (!_zeichen(ende))
            return std::nullopt;
        return zitate;
    }

    std::optional<std::pair<QString, QStringList>> _aufruf() {
        _leer();
        if (!_zeichen(u'('))
            return std::nullopt;
        _leer();
        if (_i >= _t.size() || !istAnfuehrung(_t[_i]))
            return std::nullopt;
        ++_i;
        const qsizetype artAnfang = _i;
        while (_i < _t.size() && _t[_i].unicode() < 128 && (_t[_i].isLetterOrNumber() || _t[_i] == u'_'))
            ++_i;
        if (_i == artAnfang || _i >= _t.size() || !istAnfuehrung(_t[_i]))
            return std::nullopt;
        const QString art = _t.sliced(artAnfang, _i - artAnfang).toString();
        ++_i;
        _leer();
        if (!_zeichen(u','))
            return std::nullopt;
        _leer();
        if (_i >= _t.size())
            return std::nullopt;
        const qsizetype vorListe = _i;
        if (_wort(u"new") && _leer() && _wort(u"Array")) {
            _leer();
            if (_zeichen(u'(')) {
                if (auto zitate = _liste(u')'))
                    return std::pair{art, _namenAusZitaten(*zitate)};
            }
            return std::nullopt;
        }
        _i = vorListe;
        if (_zeichen(u'[')) {
            if (auto zitate = _liste(u']'))
                return std::pair{art, _namenAusZitaten(*zitate)};
            return std::nullopt;
        }
        // A text of names separated by commas, between any two quotes.
        if (istAnfuehrung(_t[_i])) {
            const qsizetype anfang = ++_i;
            while (_i < _t.size() && !istAnfuehrung(_t[_i]))
                ++_i;
            if (_i >= _t.size())
                return std::nullopt;
            QStringList namen;
            for (const QStringView teil : _t.sliced(anfang, _i - anfang).split(u',')) {
                const QString name = teil.trimmed().toString();
                if (!name.isEmpty())
                    namen << name;
            }
            return std::pair{art, namen};
        }
        return std::nullopt;
    }

    static QStringList _namenAusZitaten(const QStringList& zitate);

    QStringView _t;
    qsizetype _i = 0;
};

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

QStringList AufrufLeser::_namenAusZitaten(const QStringList& zitate) {
    QStringList namen;
    for (const QString& zitat : zitate) {
        const QString name = entschluesselt(zitat);
        if (!name.isEmpty())
            namen << name;
    }
    return namen;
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
    const std::optional<std::pair<QString, QStringList>> aufruf = AufrufLeser(skript).lesen();
    if (!aufruf)
        return std::nullopt;
    const QString art = aufruf->first.toUpper();
    if (!bekannteArt(art) || aufruf->second.isEmpty())
        return std::nullopt;
    return Berechnung{art, aufruf->second};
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

    // Set values reach the calculations that depend on them, directly or
    // through other calculations; a calculation none of whose operands
    // changed keeps its value, whatever it would come to (a file's totals
    // that no longer add up stay as the file has them). Without any value
    // set, everything is calculated.
    QSet<QString> geaendert;
    for (auto it = werte.cbegin(); it != werte.cend(); ++it)
        if (it.value()) {
            aktuell.insert(it.key(), *it.value());
            geaendert.insert(it.key());
        }
    const bool alle = werte.isEmpty();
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
        if (!alle && !geaendert.contains(name) &&
            std::none_of(b.felder.cbegin(), b.felder.cend(), [&](const QString& f) { return geaendert.contains(f); }))
            continue;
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
        const bool dezimalKomma = komma || !punkt;
        const QString neu = zahlen.isEmpty() ? QString() : zahlSchreiben(dezimalKomma, rechnen(b.art, zahlen));
        // The same number in the field's own form ("3.00" for 3) is no new
        // value.
        const QString bisher = aktuell.value(name);
        const std::optional<double> bisherZahl = neu.isEmpty() ? std::nullopt : zahlLesen(bisher);
        if (neu != bisher && !(bisherZahl && zahlSchreiben(dezimalKomma, *bisherZahl) == neu)) {
            aktuell.insert(name, neu);
            ergebnis.insert(name, neu);
            geaendert.insert(name);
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
