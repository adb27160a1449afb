// Field values in and out as text: CSV tables that fill one copy of a form
// per row, and XFDF form data.

#include "kern/fehler.h"
#include "data/formular/formular_austausch.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QXmlStreamReader>
#include <algorithm>

namespace velmor::formular {

namespace {

// The separator of the first line: the candidate that splits it into the
// most pieces, the earlier one on a tie.
QChar trennzeichenWaehlen(QStringView ersteZeile) {
    QChar wahl = u';';
    qsizetype beste = ersteZeile.count(u';') + 1;
    for (QChar c : {QChar(u'\t'), QChar(u',')}) {
        const qsizetype stuecke = ersteZeile.count(c) + 1;
        if (stuecke > beste) {
            beste = stuecke;
            wahl = c;
        }
    }
    return wahl;
}

bool nurLeer(const QStringList& zellen) {
    for (const QString& z : zellen)
        if (!z.trimmed().isEmpty())
            return false;
    return true;
}

const QStringList& jaWoerter() {
    static const QStringList woerter = {"x", "ja", "j", "1", "true", "yes", "y", "an", "on", "wahr"};
    return woerter;
}

// Text content escaped for XML. A CR becomes a character reference, so that
// a reader's line-end normalisation cannot turn it into LF; characters XML
// cannot carry at all (other C0 controls, lone surrogates, U+FFFE/FFFF) are
// left out, since no reader would accept the file otherwise.
QString xmlText(const QString& text, bool attribut) {
    QString aus;
    aus.reserve(text.size() + 16);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        const char16_t u = c.unicode();
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            aus += c;
            aus += text.at(++i);
            continue;
        }
        if (c.isSurrogate() || u == 0xFFFE || u == 0xFFFF)
            continue;
        switch (u) {
        case u'&': aus += QLatin1String("&amp;"); break;
        case u'<': aus += QLatin1String("&lt;"); break;
        case u'>': aus += QLatin1String("&gt;"); break;
        case u'"': aus += attribut ? QLatin1String("&quot;") : QLatin1String("\""); break;
        case u'\r': aus += QLatin1String("&#13;"); break;
        case u'\n': aus += attribut ? QLatin1String("&#10;") : QLatin1String("\n"); break;
        case u'\t': aus += attribut ? QLatin1String("&#9;") : QLatin1String("\t"); break;
        default:
            if (u < 0x20)
                continue;
            aus += c;
        }
    }
    return aus;
}

// The nested form of the values, flat in one list so that deep names need
// no deep recursion: a node holds either a value or its children in the
// order their names first arrived.
struct Knoten {
    QString name;
    QString wert;
    bool istWert = false;
    QList<qsizetype> kinder;
    QHash<QString, qsizetype> nachName;
};

// The child `name` of node `knoten`, made when missing; its place stays
// where the name first arrived.
qsizetype kindVon(QList<Knoten>& baum, qsizetype knoten, const QString& name) {
    const auto vorhanden = baum[knoten].nachName.constFind(name);
    if (vorhanden != baum[knoten].nachName.constEnd())
        return *vorhanden;
    const qsizetype neu = baum.size();
    baum.append(Knoten{.name = name});
    baum[knoten].kinder.append(neu);
    baum[knoten].nachName.insert(name, neu);
    return neu;
}

constexpr int maxEinzugEbene = 100;

void felderSchreiben(const QList<Knoten>& baum, QString& aus) {
    // (node, level, closing): each field opens, writes its value or its
    // children, and closes.
    struct Schritt {
        qsizetype knoten;
        int ebene;
        bool schliessen;
    };
    QList<Schritt> offen;
    for (qsizetype i = baum[0].kinder.size(); i-- > 0;)
        offen.append({baum[0].kinder[i], 2, false});
    while (!offen.isEmpty()) {
        const Schritt s = offen.takeLast();
        const Knoten& k = baum[s.knoten];
        // Beyond a sane depth the indent stops growing, so that a hostile
        // name of many dots cannot make the text grow with its square.
        const QString einzug(2 * std::min(s.ebene, maxEinzugEbene), u' ');
        if (s.schliessen) {
            aus += einzug + QLatin1String("</field>\n");
            continue;
        }
        aus += einzug + QLatin1String("<field name=\"") + xmlText(k.name, true) + QLatin1String("\">\n");
        if (k.istWert) {
            aus += einzug + QLatin1String("  <value>") + xmlText(k.wert, false) + QLatin1String("</value>\n");
            aus += einzug + QLatin1String("</field>\n");
            continue;
        }
        offen.append({s.knoten, s.ebene, true});
        for (qsizetype i = k.kinder.size(); i-- > 0;)
            offen.append({k.kinder[i], s.ebene + 1, false});
    }
}

}  // namespace

QString bildfeldWert(const QByteArray& jpeg, int breite, int hoehe) {
    return QStringLiteral("jpeg:%1x%2:").arg(breite).arg(hoehe) + QString::fromLatin1(jpeg.toBase64());
}

}  // namespace velmor::formular

namespace velmor {

CsvZeile::CsvZeile(const QMap<QString, QString>& werte) {
    auto spalten = std::make_shared<Spalten>();
    for (auto it = werte.cbegin(); it != werte.cend(); ++it) {
        spalten->insert(it.key(), _zellen.size());
        _zellen.append(it.value());
    }
    _spalten = std::move(spalten);
}

std::optional<QString> CsvZeile::zelle(const QString& name) const {
    if (!_spalten)
        return std::nullopt;
    const auto it = _spalten->constFind(name);
    if (it == _spalten->constEnd())
        return std::nullopt;
    return *it < _zellen.size() ? _zellen.at(*it) : QString();
}

QMap<QString, QString> CsvZeile::alsMap() const {
    QMap<QString, QString> werte;
    if (_spalten)
        for (auto it = _spalten->cbegin(); it != _spalten->cend(); ++it)
            werte.insert(it.key(), *it < _zellen.size() ? _zellen.at(*it) : QString());
    return werte;
}

}  // namespace velmor

namespace velmor::formular {

QList<CsvZeile> csvLesen(const QString& eingabe) {
    QString text = eingabe;
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(u'\r', u'\n');

    const qsizetype zeilenEnde = text.indexOf(u'\n');
    const QChar trenner = trennzeichenWaehlen(QStringView(text).left(zeilenEnde < 0 ? text.size() : zeilenEnde));

    QList<QStringList> zeilen;
    QStringList zeile;
    QString zelle;
    bool inAnfuehrung = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (inAnfuehrung) {
            if (c == u'"') {
                if (i + 1 < text.size() && text.at(i + 1) == u'"') {
                    zelle += u'"';
                    ++i;
                } else {
                    inAnfuehrung = false;
                }
            } else {
                zelle += c;
            }
        } else if (c == u'"' && zelle.isEmpty()) {
            inAnfuehrung = true;
        } else if (c == trenner) {
            zeile.append(std::exchange(zelle, QString()));
        } else if (c == u'\n') {
            zeile.append(std::exchange(zelle, QString()));
            zeilen.append(std::exchange(zeile, QStringList()));
        } else {
            zelle += c;
        }
    }
    if (!zelle.isEmpty() || !zeile.isEmpty()) {
        zeile.append(zelle);
        zeilen.append(zeile);
    }
    if (zeilen.isEmpty())
        return {};

    // Header cells are trimmed; a repeated name keeps the later column.
    auto spalten = std::make_shared<CsvZeile::Spalten>();
    const QStringList& kopf = zeilen.first();
    for (qsizetype s = 0; s < kopf.size(); ++s) {
        const QString name = kopf.at(s).trimmed();
        if (!name.isEmpty())
            spalten->insert(name, s);
    }
    const std::shared_ptr<const CsvZeile::Spalten> geteilt = std::move(spalten);
    QList<CsvZeile> ergebnis;
    for (qsizetype z = 1; z < zeilen.size(); ++z) {
        QStringList& zellen = zeilen[z];
        if (nurLeer(zellen))
            continue;
        // Cells beyond the header belong to no column.
        if (zellen.size() > kopf.size())
            zellen.resize(kopf.size());
        ergebnis.append(CsvZeile(geteilt, std::move(zellen)));
    }
    return ergebnis;
}

QMap<QString, QString> csvWerteFuerFelder(const CsvZeile& zeile, const QList<FormFeldZeiger>& felder) {
    QMap<QString, QString> werte;
    for (const FormFeldZeiger& feld : felder) {
        if (!feld || feld->nurLesen)
            continue;
        const std::optional<QString> zelle = zeile.zelle(feld->name);
        if (!zelle)
            continue;
        const QString t = zelle->trimmed();
        switch (feld->typ) {
        case FeldTyp::kontrollkaestchen: {
            const bool an = jaWoerter().contains(t.toLower()) || t == feld->exportwert;
            werte.insert(feld->name, an ? feld->exportwert : aus);
            break;
        }
        case FeldTyp::optionsfeld:
            if (t == feld->exportwert)
                werte.insert(feld->name, feld->exportwert);
            else if (!werte.contains(feld->name))
                werte.insert(feld->name, aus);
            break;
        default:
            werte.insert(feld->name, *zelle);
        }
    }
    return werte;
}

QStringList werteBegrenzen(QMap<QString, QString>& werte, const QList<FormFeldZeiger>& felder) {
    QSet<QString> gekuerzt;
    if (werte.isEmpty())
        return {};
    for (const FormFeldZeiger& feld : felder) {
        if (!feld)
            continue;
        const auto wert = werte.find(feld->name);
        if (wert == werte.end())
            continue;
        QString begrenzt = wertBegrenzt(*feld, *wert);
        if (begrenzt.size() == wert->size())
            continue;
        *wert = std::move(begrenzt);
        gekuerzt.insert(feld->name);
    }
    QStringList namen(gekuerzt.cbegin(), gekuerzt.cend());
    namen.sort();
    return namen;
}

QString ohneZeichenUeber16Bit(const QString& wert) {
    if (std::none_of(wert.begin(), wert.end(), [](QChar c) { return c.isSurrogate(); }))
        return wert;
    QString ergebnis = wert;
    ergebnis.removeIf([](QChar c) { return c.isSurrogate(); });
    return ergebnis;
}

QStringList werteOhneZeichenUeber16Bit(QMap<QString, QString>& werte) {
    QStringList namen;
    for (auto it = werte.begin(); it != werte.end(); ++it) {
        QString schreibbar = ohneZeichenUeber16Bit(it.value());
        if (schreibbar.size() == it.value().size())
            continue;
        it.value() = std::move(schreibbar);
        namen.append(it.key());
    }
    return namen;
}

QMap<QString, QString> xfdfLesen(const QString& text) {
    // One pass over the document. A `field` takes part when its parent is
    // a `fields` element (its name starts fresh) or a `field` that takes
    // part (its name continues the parent's); the first `value` child of
    // such a field gives its value. A frame keeps only its own name part
    // and its parent field, so deep nesting costs nothing until a value
    // needs its full name.
    enum class Art { sonstiges, fields, feld, wert };
    struct Rahmen {
        Art art = Art::sonstiges;
        QString teil;          // feld: its own name part
        qsizetype eltern = -1;  // feld: the frame of the parent field, -1 none
        int ebene = 0;          // feld: nesting depth of field names
        bool wertGesehen = false;
    };
    // Hostile files cannot make the names grow without bound: deeper field
    // names are ignored, and all names together are limited.
    constexpr int maxEbenen = 256;
    constexpr qsizetype maxNamenZeichen = 16 * 1024 * 1024;
    QList<Rahmen> stapel;
    QMap<QString, QString> werte;
    QString wert;
    qsizetype wertRahmen = -1;  // frame of the value being read, -1 none
    qsizetype namenZeichen = 0;

    const auto vollerName = [&](qsizetype feld) {
        QStringList teile;
        for (qsizetype i = feld; i >= 0; i = stapel[i].eltern)
            teile.prepend(stapel[i].teil);
        return teile.join(u'.');
    };

    QXmlStreamReader leser(text);
    while (!leser.atEnd()) {
        const QXmlStreamReader::TokenType token = leser.readNext();
        if (token == QXmlStreamReader::StartElement) {
            const QStringView lokal = leser.name();
            Rahmen neu;
            const qsizetype oben = stapel.size() - 1;
            Rahmen* eltern = stapel.isEmpty() ? nullptr : &stapel.last();
            if (lokal == u"fields") {
                neu.art = Art::fields;
            } else if (lokal == u"field" && eltern &&
                       (eltern->art == Art::fields || (eltern->art == Art::feld && eltern->ebene < maxEbenen))) {
                neu.art = Art::feld;
                neu.teil = leser.attributes().value(QLatin1String("name")).toString();
                neu.eltern = eltern->art == Art::feld ? oben : -1;
                neu.ebene = eltern->art == Art::feld ? eltern->ebene + 1 : 1;
            } else if (lokal == u"value" && eltern && eltern->art == Art::feld && !eltern->wertGesehen &&
                       wertRahmen < 0) {
                eltern->wertGesehen = true;
                neu.art = Art::wert;
                wert.clear();
                wertRahmen = stapel.size();
            }
            stapel.append(neu);
        } else if (token == QXmlStreamReader::EndElement) {
            if (stapel.isEmpty())
                break;
            if (wertRahmen == stapel.size() - 1) {
                const QString name = vollerName(stapel.size() - 2);
                namenZeichen += name.size() + wert.size();
                if (namenZeichen > maxNamenZeichen)
                    throw FormatFehler(QStringLiteral("Die XFDF-Datei ist zu groß"));
                werte.insert(name, wert);
                wertRahmen = -1;
            }
            stapel.removeLast();
        } else if (token == QXmlStreamReader::Characters && wertRahmen >= 0) {
            wert += leser.text();
        }
    }
    if (leser.hasError())
        throw FormatFehler(QStringLiteral("Kein gültiges XML: {0}"), {leser.errorString()});
    return werte;
}

QString xfdfSchreiben(const FeldWertListe& werte, const QString& dateiname) {
    QList<Knoten> baum{Knoten{}};
    for (const auto& [name, wert] : werte) {
        const QStringList teile = name.split(u'.');
        qsizetype knoten = 0;
        for (qsizetype i = 0; i + 1 < teile.size(); ++i) {
            knoten = kindVon(baum, knoten, teile.at(i));
            // A value standing where a name continues gives way to the
            // deeper names.
            if (baum[knoten].istWert) {
                baum[knoten].istWert = false;
                baum[knoten].wert.clear();
            }
        }
        const qsizetype blatt = kindVon(baum, knoten, teile.last());
        // Whatever stood under the name (a value or deeper names) goes.
        Knoten& b = baum[blatt];
        b.istWert = true;
        b.wert = wert;
        b.kinder.clear();
        b.nachName.clear();
    }

    QString aus = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                 "<xfdf xmlns=\"http://ns.adobe.com/xfdf/\" xml:space=\"preserve\">\n");
    if (baum[0].kinder.isEmpty()) {
        aus += QLatin1String("  <fields/>\n");
    } else {
        aus += QLatin1String("  <fields>\n");
        felderSchreiben(baum, aus);
        aus += QLatin1String("  </fields>\n");
    }
    aus += QLatin1String("  <f href=\"") + xmlText(dateiname, true) + QLatin1String("\"/>\n</xfdf>\n");
    return aus;
}

}  // namespace velmor::formular
