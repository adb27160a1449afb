#include "data/umwandlung/udf.h"

#include "data/pdf/pdf_nachtrag.h"
#include "data/pdf/pdf_nachtrag_bearbeiten.h"
#include "kern/fehler.h"
#include "l10n/sprache.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QDateTime>
#include <QFileInfo>
#include <QFontDatabase>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>
#include <QUrl>

#include <QHash>
#include <QRegularExpression>
#include <QXmlStreamReader>

#include <zip.h>

#include <algorithm>
#include <cmath>

// Qt's pixel lengths in text formats are pixels at this resolution; the
// layout scales them to the device.
Q_GUI_EXPORT int qt_defaultDpiY();

namespace velmor::udf {

namespace {

// Control characters of a text file (a bell, an escape sequence's ESC) have
// no glyph in any font: set, they show as empty boxes. Tabs and line
// breaks are layout, not text, and stay.
QString ohneSteuerzeichen(const QString& text) {
    const auto steuer = [](QChar c) {
        return c.category() == QChar::Other_Control && c != u'\t' && c != u'\n';
    };
    if (std::none_of(text.begin(), text.end(), steuer))
        return text;
    QString ergebnis = text;
    ergebnis.removeIf(steuer);
    return ergebnis;
}

const QString ungueltig = QStringLiteral("Keine gültige UDF-Datei");

[[noreturn]] void keineUdf() { throw FormatFehler(ungueltig); }

// ---- the archive ---------------------------------------------------------

// The members of a ZIP archive in memory, each read with its size checked
// before anything is inflated and the inflated bytes counted, so a small
// archive cannot unpack into gigabytes.
class Archiv {
public:
    explicit Archiv(const QByteArray& daten) {
        zip_error_t fehler;
        zip_error_init(&fehler);
        zip_source_t* quelle = zip_source_buffer_create(daten.constData(), size_t(daten.size()), 0, &fehler);
        if (quelle)
            _zip = zip_open_from_source(quelle, ZIP_RDONLY, &fehler);
        if (quelle && !_zip)
            zip_source_free(quelle);
        zip_error_fini(&fehler);
        if (!_zip)
            keineUdf();
    }
    ~Archiv() {
        if (_zip)
            zip_discard(_zip);
    }
    Archiv(const Archiv&) = delete;
    Archiv& operator=(const Archiv&) = delete;

    // The member's bytes, or none when the archive has no such member.
    std::optional<QByteArray> lesen(const char* name) {
        const zip_int64_t index = zip_name_locate(_zip, name, 0);
        if (index < 0)
            return std::nullopt;
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(_zip, zip_uint64_t(index), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE))
            keineUdf();
        if (st.size > zip_uint64_t(maxMitgliedBytes) || qint64(st.size) > maxGesamtBytes - _gelesen)
            keineUdf();
        zip_file_t* datei = zip_fopen_index(_zip, zip_uint64_t(index), 0);
        if (!datei)
            keineUdf();
        QByteArray inhalt;
        inhalt.reserve(qsizetype(st.size));
        char puffer[65536];
        bool gut = true;
        for (;;) {
            const zip_int64_t n = zip_fread(datei, puffer, sizeof puffer);
            if (n < 0) {
                gut = false;
                break;
            }
            if (n == 0)
                break;
            _gelesen += n;
            // The stated size may lie: the count holds anyway.
            if (inhalt.size() + n > maxMitgliedBytes || _gelesen > maxGesamtBytes) {
                gut = false;
                break;
            }
            inhalt.append(puffer, qsizetype(n));
        }
        zip_fclose(datei);
        if (!gut)
            keineUdf();
        return inhalt;
    }

private:
    zip_t* _zip = nullptr;
    qint64 _gelesen = 0;
};

// ---- XML helpers ---------------------------------------------------------

// The element name without a namespace prefix.
QStringView lokal(const QXmlStreamReader& x) {
    const QStringView n = x.qualifiedName();
    const qsizetype doppelpunkt = n.indexOf(u':');
    return doppelpunkt < 0 ? n : n.mid(doppelpunkt + 1);
}

std::optional<double> alsZahl(const std::optional<QString>& text) {
    if (!text)
        return std::nullopt;
    bool ok = false;
    const double d = text->trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(d))
        return std::nullopt;
    return d;
}

// Attributes of one element as name → value.
using Attribute = QHash<QString, QString>;

Attribute attribute(const QXmlStreamReader& x) {
    Attribute a;
    for (const QXmlStreamAttribute& at : x.attributes())
        a.insert(at.qualifiedName().toString(), at.value().toString());
    return a;
}

std::optional<QString> eigenes(const Attribute& a, const QString& name) {
    const auto it = a.constFind(name);
    return it == a.constEnd() ? std::nullopt : std::optional<QString>(*it);
}

// A reader over the text with namespace prefixes kept as part of the names
// (undeclared prefixes are no error).
void vorbereiten(QXmlStreamReader& x, const QString& xml) {
    x.setNamespaceProcessing(false);
    x.addData(xml);
}

}  // namespace

// ---- the reader's working state -------------------------------------------

class _Leser {
public:
    QString inhalt;
    QHash<QString, Attribute> stile;
    // Code units the runs took out of `inhalt` so far.
    mutable qint64 zitiert = 0;

    // The attribute of the element, else of its style chain (at most ten
    // styles, so a cycle ends).
    std::optional<QString> attribut(const Attribute& element, const QString& name) const {
        if (auto w = eigenes(element, name))
            return w;
        std::optional<QString> stil = eigenes(element, QStringLiteral("resolver"));
        if (!stil)
            stil = QStringLiteral("hvl-default");
        for (int i = 0; i < 10 && stil; ++i) {
            const auto it = stile.constFind(*stil);
            if (it == stile.constEnd())
                break;
            if (auto w = eigenes(*it, name))
                return w;
            stil = eigenes(*it, QStringLiteral("resolver"));
        }
        return std::nullopt;
    }

    double zahl(const Attribute& element, const QString& name, double vorgabe = 0) const {
        return alsZahl(attribut(element, name)).value_or(vorgabe);
    }

    QString ausschnitt(const Attribute& element) const {
        bool okS = false, okN = false;
        const qint64 s = eigenes(element, QStringLiteral("startOffset")).value_or(QString()).trimmed().toLongLong(&okS);
        const qint64 n = eigenes(element, QStringLiteral("length")).value_or(QString()).trimmed().toLongLong(&okN);
        if (!okS || !okN || s < 0 || n <= 0 || s >= inhalt.size())
            return {};
        const qint64 laenge = std::min<qint64>(n, inhalt.size() - s);
        // Runs that cite the same text again and again would multiply a
        // small file into gigabytes.
        zitiert += laenge;
        if (zitiert > 2 * qint64(inhalt.size()) + zitatZugabe)
            keineUdf();
        return inhalt.mid(qsizetype(s), qsizetype(laenge));
    }

    // The items of one text element appended to `ziel`.
    void laeufe(const Attribute& element, QList<UdfElement>& ziel) const {
        QString text = ausschnitt(element);
        text.remove(u'\r');
        text.remove(u'\n');
        if (text.isEmpty())
            return;
        UdfLauf vorlage;
        vorlage.groesse = zahl(element, QStringLiteral("size"), 12);
        vorlage.familie = attribut(element, QStringLiteral("family")).value_or(QStringLiteral("Times New Roman"));
        vorlage.fett = attribut(element, QStringLiteral("bold")) == QStringLiteral("true");
        vorlage.kursiv = attribut(element, QStringLiteral("italic")) == QStringLiteral("true");
        vorlage.unterstrichen = attribut(element, QStringLiteral("underline")) == QStringLiteral("true");
        if (auto f = attribut(element, QStringLiteral("foreground"))) {
            bool ok = false;
            const int wert = f->trimmed().toInt(&ok);
            if (ok)
                vorlage.farbe = quint32(wert);
        }
        const QList<QStringView> stuecke = QStringView(text).split(u'\t');
        for (qsizetype i = 0; i < stuecke.size(); ++i) {
            if (i > 0)
                ziel << UdfTab{};
            if (!stuecke[i].isEmpty()) {
                UdfLauf lauf = vorlage;
                lauf.text = stuecke[i].toString();
                ziel << lauf;
            }
        }
    }

    std::shared_ptr<UdfAbsatz> absatz(const Attribute& a) const {
        auto p = std::make_shared<UdfAbsatz>();
        p->ausrichtung = int(zahl(a, QStringLiteral("Alignment")));
        p->linksEinzug = zahl(a, QStringLiteral("LeftIndent"));
        p->rechtsEinzug = zahl(a, QStringLiteral("RightIndent"));
        p->ersteZeile = std::clamp(zahl(a, QStringLiteral("FirstLineIndent")) - zahl(a, QStringLiteral("Hanging")),
                                   0.0, 500.0);
        p->abstandOben = zahl(a, QStringLiteral("SpaceAbove"));
        p->abstandUnten = zahl(a, QStringLiteral("SpaceBelow"));
        if (auto tabs = eigenes(a, QStringLiteral("TabSet"))) {
            for (const QStringView eintrag : QStringView(*tabs).split(u',')) {
                bool ok = false;
                const double pos = eintrag.left(eintrag.indexOf(u':')).trimmed().toDouble(&ok);
                if (ok && std::isfinite(pos))
                    p->tabs << pos;
            }
            std::sort(p->tabs.begin(), p->tabs.end());
        }
        return p;
    }

    static std::shared_ptr<UdfTabelle> tabelle(const Attribute& a) {
        auto t = std::make_shared<UdfTabelle>();
        t->rahmen = eigenes(a, QStringLiteral("border")).value_or(QStringLiteral("borderNone")) !=
                    QStringLiteral("borderNone");
        if (auto spannen = eigenes(a, QStringLiteral("columnSpans"))) {
            QList<double> breiten;
            for (const QStringView s : QStringView(*spannen).split(u',')) {
                bool ok = false;
                const double d = s.trimmed().toDouble(&ok);
                if (ok && std::isfinite(d))
                    breiten << d;
            }
            t->spaltenBreiten = breiten;  // checked against the rows once they are read
        }
        return t;
    }
};

namespace {

// The document text and the styles: one pass over content.xml.
void textUndStile(const QString& xml, _Leser& leser) {
    QXmlStreamReader x;
    vorbereiten(x, xml);
    int tiefe = 0;
    int inInhalt = 0;  // depth of the content element while inside it
    while (!x.atEnd()) {
        switch (x.readNext()) {
        case QXmlStreamReader::StartElement:
            ++tiefe;
            if (tiefe == 2 && lokal(x) == u"content")
                inInhalt = tiefe;
            break;
        case QXmlStreamReader::EndElement:
            if (inInhalt == tiefe)
                inInhalt = 0;
            --tiefe;
            break;
        case QXmlStreamReader::Characters:
            if (inInhalt)
                leser.inhalt += x.text();
            break;
        default:
            break;
        }
    }
    if (x.hasError())
        keineUdf();
    // The styles in a second, small pass: children named style of the
    // styles element below the root.
    QXmlStreamReader s;
    vorbereiten(s, xml);
    tiefe = 0;
    bool inStilen = false;
    while (!s.atEnd()) {
        switch (s.readNext()) {
        case QXmlStreamReader::StartElement:
            ++tiefe;
            if (tiefe == 2)
                inStilen = lokal(s) == u"styles";
            else if (tiefe == 3 && inStilen && lokal(s) == u"style") {
                Attribute a = attribute(s);
                if (auto name = eigenes(a, QStringLiteral("name")))
                    leser.stile.insert(*name, std::move(a));
            }
            break;
        case QXmlStreamReader::EndElement:
            if (tiefe == 2)
                inStilen = false;
            --tiefe;
            break;
        default:
            break;
        }
    }
}

// What an open element of the body stands for while its children are read.
struct Rahmen {
    enum Art { Ignoriert, Liste, Absatz, Tabelle, Zeile, Zelle, Flach } art;
    int tiefe;                                // XML depth of the element
    UdfBloecke* bloecke = nullptr;            // Liste, Zelle, Flach: where blocks go
    std::shared_ptr<UdfAbsatz> absatz;        // Absatz
    std::shared_ptr<UdfTabelle> tabelle;      // Tabelle
    int tabellenTiefe = 0;                    // tables open around and at this element
};

// The column widths checked against the rows; `zellen` counts the cells
// of the grids laid out so far, this table's included.
void spaltenPruefen(UdfTabelle& t, qint64& zellen) {
    qsizetype n = 0;
    for (const auto& zeile : t.zeilen)
        n = std::max(n, zeile.size());
    if (t.spaltenBreiten && (n < 1 || t.spaltenBreiten->size() != n))
        t.spaltenBreiten.reset();
    // Rows of one cell beside one row of thousands would be padded out
    // into millions of empty cells.
    zellen += qint64(n) * t.zeilen.size();
    if (zellen > maxTabellenZellen)
        keineUdf();
}

// The body, header, footer and page format: one pass with an explicit stack,
// so deep nesting costs memory in proportion, never the call stack.
void elemente(const QString& xml, const _Leser& leser, UdfDokument& dok) {
    QXmlStreamReader x;
    vorbereiten(x, xml);
    QList<Rahmen> stapel;
    int tiefe = 0;
    int zweig = 0;  // 1 elements, 2 properties below the root
    qint64 zellen = 0;
    while (!x.atEnd()) {
        const auto token = x.readNext();
        if (token == QXmlStreamReader::EndElement) {
            if (!stapel.isEmpty() && stapel.last().tiefe == tiefe) {
                Rahmen r = stapel.takeLast();
                if (r.art == Rahmen::Tabelle)
                    spaltenPruefen(*r.tabelle, zellen);
            }
            if (tiefe == 2)
                zweig = 0;
            --tiefe;
            continue;
        }
        if (token != QXmlStreamReader::StartElement)
            continue;
        ++tiefe;
        const QStringView name = lokal(x);
        if (tiefe == 2) {
            zweig = name == u"elements" ? 1 : name == u"properties" ? 2 : 0;
            if (zweig == 1)
                stapel = {Rahmen{Rahmen::Liste, tiefe, &dok.bloecke}};
            continue;
        }
        if (zweig == 2) {
            if (tiefe == 3 && name == u"pageFormat") {
                const Attribute a = attribute(x);
                dok.quer = eigenes(a, QStringLiteral("paperOrientation")) == QStringLiteral("2");
                const char* namen[] = {"leftMargin", "topMargin", "rightMargin", "bottomMargin"};
                for (int i = 0; i < 4; ++i)
                    if (auto d = alsZahl(eigenes(a, QString::fromLatin1(namen[i]))))
                        dok.raender[i] = *d;
            }
            continue;
        }
        if (zweig != 1 || stapel.isEmpty())
            continue;
        Rahmen& oben = stapel.last();
        // Below an element whose children do not count: it closes at its
        // own depth, so nothing is pushed for them.
        if (oben.art == Rahmen::Ignoriert)
            continue;
        const int tabellen = oben.tabellenTiefe;
        switch (oben.art) {
        case Rahmen::Liste:
            if (tiefe == 3 && (name == u"header" || name == u"footer")) {
                UdfBloecke& liste = name == u"header" ? dok.kopf : dok.fuss;
                liste.clear();
                stapel << Rahmen{Rahmen::Liste, tiefe, &liste};
                break;
            }
            [[fallthrough]];
        case Rahmen::Zelle:
        case Rahmen::Flach:
            if (name == u"paragraph") {
                auto p = leser.absatz(attribute(x));
                oben.bloecke->append(p);
                stapel << Rahmen{Rahmen::Absatz, tiefe, nullptr, p, nullptr, tabellen};
            } else if (name == u"table" && tabellen < maxTabellenTiefe) {
                auto t = leser.tabelle(attribute(x));
                oben.bloecke->append(t);
                stapel << Rahmen{Rahmen::Tabelle, tiefe, nullptr, nullptr, t, tabellen + 1};
            } else if (name == u"table") {
                // Too deep: its paragraphs go flat into the enclosing cell.
                stapel << Rahmen{Rahmen::Flach, tiefe, oben.bloecke, nullptr, nullptr, tabellen};
            } else if (oben.art == Rahmen::Flach && (name == u"row" || name == u"cell")) {
                stapel << Rahmen{Rahmen::Flach, tiefe, oben.bloecke, nullptr, nullptr, tabellen};
            } else {
                stapel << Rahmen{Rahmen::Ignoriert, tiefe};
            }
            break;
        case Rahmen::Tabelle:
            if (name == u"row") {
                oben.tabelle->zeilen.append(QList<UdfBloecke>());
                stapel << Rahmen{Rahmen::Zeile, tiefe, nullptr, nullptr, oben.tabelle, tabellen};
            } else {
                stapel << Rahmen{Rahmen::Ignoriert, tiefe};
            }
            break;
        case Rahmen::Zeile:
            if (name == u"cell") {
                QList<UdfBloecke>& zeile = oben.tabelle->zeilen.last();
                zeile.append(UdfBloecke());
                stapel << Rahmen{Rahmen::Zelle, tiefe, &zeile.last(), nullptr, nullptr, tabellen};
            } else {
                stapel << Rahmen{Rahmen::Ignoriert, tiefe};
            }
            break;
        case Rahmen::Absatz: {
            const Attribute a = attribute(x);
            if (name == u"image") {
                if (auto daten = eigenes(a, QStringLiteral("imageData"))) {
                    QString ohneLeer = *daten;
                    ohneLeer.remove(QRegularExpression(QStringLiteral("\\s")));
                    const auto bild = QByteArray::fromBase64Encoding(ohneLeer.toLatin1(),
                                                                    QByteArray::AbortOnBase64DecodingErrors);
                    if (bild && !ohneLeer.isEmpty())
                        oben.absatz->laeufe << UdfBild{*bild, alsZahl(eigenes(a, QStringLiteral("width"))),
                                                       alsZahl(eigenes(a, QStringLiteral("height")))};
                }
            } else {
                leser.laeufe(a, oben.absatz->laeufe);
            }
            stapel << Rahmen{Rahmen::Ignoriert, tiefe};
            break;
        }
        case Rahmen::Ignoriert:
            break;
        }
    }
    if (x.hasError())
        keineUdf();
}

// The verification code: the last entry keyed "uyapdogrulamakodu"; none
// when the member is not well-formed or the code is blank.
std::optional<QString> pruefcode(const QString& xml) {
    QXmlStreamReader x;
    vorbereiten(x, xml);
    std::optional<QString> code;
    QString text;
    int inEintrag = 0, tiefe = 0;
    while (!x.atEnd()) {
        switch (x.readNext()) {
        case QXmlStreamReader::StartElement:
            ++tiefe;
            if (!inEintrag && lokal(x) == u"entry" &&
                x.attributes().value(QStringLiteral("key")) == u"uyapdogrulamakodu") {
                inEintrag = tiefe;
                text.clear();
            }
            break;
        case QXmlStreamReader::EndElement:
            if (inEintrag == tiefe) {
                inEintrag = 0;
                code = text.trimmed();
            }
            --tiefe;
            break;
        case QXmlStreamReader::Characters:
            if (inEintrag)
                text += x.text();
            break;
        default:
            break;
        }
    }
    if (x.hasError() || !code || code->isEmpty())
        return std::nullopt;
    return code;
}

}  // namespace

bool UdfAbsatz::leer() const {
    return std::all_of(laeufe.begin(), laeufe.end(), [](const UdfElement& e) {
        const auto* lauf = std::get_if<UdfLauf>(&e);
        return lauf && lauf->text.trimmed().isEmpty();
    });
}

double UdfDokument::seitenBreite() const { return quer ? 841.8898 : 595.2756; }
double UdfDokument::seitenHoehe() const { return quer ? 595.2756 : 841.8898; }

bool istUdf(const QString& name) { return name.endsWith(QStringLiteral(".udf"), Qt::CaseInsensitive); }

UdfDokument udfLesen(const QByteArray& daten) {
    Archiv archiv(daten);
    const std::optional<QByteArray> inhalt = archiv.lesen("content.xml");
    if (!inhalt)
        keineUdf();
    // Both members are read before anything is parsed, so the bound on
    // their sum holds before any memory goes into the parse.
    const std::optional<QByteArray> eigenschaften = archiv.lesen("documentproperties.xml");
    // Malformed UTF-8 is replaced, never an error.
    const QString xml = QString::fromUtf8(*inhalt);
    _Leser leser;
    textUndStile(xml, leser);
    UdfDokument dok;
    elemente(xml, leser, dok);
    if (eigenschaften)
        dok.pruefcode = pruefcode(QString::fromUtf8(*eigenschaften));
    return dok;
}

// ---- typesetting ----------------------------------------------------------

namespace {

const QString liberation = QStringLiteral("/usr/share/fonts/truetype/liberation/");
const QString liberation2 = QStringLiteral("/usr/share/fonts/truetype/liberation2/");
const QString dejavu = QStringLiteral("/usr/share/fonts/truetype/dejavu/");

// The Qt family of a font file, registered once per process; none when the
// file is missing or no font.
std::optional<QString> familieDerDatei(const QString& pfad) {
    static QHash<QString, std::optional<QString>> bekannt;
    const auto it = bekannt.constFind(pfad);
    if (it != bekannt.constEnd())
        return *it;
    std::optional<QString> familie;
    if (QFileInfo(pfad).isFile()) {
        const int id = QFontDatabase::addApplicationFont(pfad);
        const QStringList familien = id >= 0 ? QFontDatabase::applicationFontFamilies(id) : QStringList();
        if (!familien.isEmpty())
            familie = familien.first();
    }
    bekannt.insert(pfad, familie);
    return familie;
}

std::optional<QString> ersteVon(const QStringList& kandidaten) {
    for (const QString& k : kandidaten)
        if (auto f = familieDerDatei(k))
            return f;
    return std::nullopt;
}

}  // namespace

UdfSchriften UdfSchriften::vomSystem() {
    UdfSchriften s;
    const char* serifNamen[] = {"LiberationSerif-Regular.ttf", "LiberationSerif-Bold.ttf", "LiberationSerif-Italic.ttf",
                                "LiberationSerif-BoldItalic.ttf"};
    const char* sansNamen[] = {"LiberationSans-Regular.ttf", "LiberationSans-Bold.ttf", "LiberationSans-Italic.ttf",
                               "LiberationSans-BoldItalic.ttf"};
    const QStringList dejavuSerif = {dejavu + QStringLiteral("DejaVuSerif.ttf"),
                                     dejavu + QStringLiteral("DejaVuSerif-Bold.ttf")};
    const QStringList dejavuSans = {dejavu + QStringLiteral("DejaVuSans.ttf"),
                                    dejavu + QStringLiteral("DejaVuSans-Bold.ttf")};
    for (int slot = 0; slot < 4; ++slot) {
        QStringList serif = {liberation + QLatin1String(serifNamen[slot]), liberation2 + QLatin1String(serifNamen[slot])};
        QStringList sans = {liberation + QLatin1String(sansNamen[slot]), liberation2 + QLatin1String(sansNamen[slot])};
        if (slot < 2) {
            serif << dejavuSerif[slot];
            sans << dejavuSans[slot];
        }
        s.serif[slot] = ersteVon(serif);
        s.sans[slot] = ersteVon(sans);
    }
    return s;
}

std::optional<QString> UdfSchriften::schrift(const UdfLauf& lauf) const {
    const QString f = lauf.familie.toLower();
    const bool istSerif = f.contains(u"times") || (f.contains(u"serif") && !f.contains(u"sans"));
    auto hatEine = [](const QList<std::optional<QString>>& m) {
        return std::any_of(m.begin(), m.end(), [](const auto& s) { return s.has_value(); });
    };
    const QList<std::optional<QString>>* karte = istSerif ? &serif : &sans;
    if (!hatEine(*karte))
        karte = istSerif ? &sans : &serif;
    const int slot = (lauf.fett ? 1 : 0) + (lauf.kursiv ? 2 : 0);
    if ((*karte)[slot])
        return (*karte)[slot];
    if (const auto& ersatz = (*karte)[lauf.fett ? 1 : 0])
        return ersatz;
    return (*karte)[0];
}

bool sichtbar(const UdfBlock& block) {
    const auto* absatz = dynamic_cast<const UdfAbsatz*>(&block);
    return !absatz || !absatz->leer();
}

namespace {

// Points to the pixel lengths of text formats (which the layout scales from
// Qt's default resolution to the 72 dpi of the writer).
double px(double punkte) { return punkte * qt_defaultDpiY() / 72.0; }

}  // namespace

// Turns blocks into the content of a QTextDocument. A cursor's block that
// holds nothing yet (`frisch`) is taken for the next paragraph, so cells
// and the document do not start with an empty line.
class _Setzer {
public:
    _Setzer(const UdfSchriften& schriften, QTextDocument& dok) : _schriften(schriften), _dok(dok) {}

    void bloecke(QTextCursor& c, bool& frisch, const UdfBloecke& liste, double breite) {
        for (const auto& b : liste) {
            if (const auto* p = dynamic_cast<const UdfAbsatz*>(b.get()))
                absatz(c, frisch, *p, breite);
            else if (const auto* t = dynamic_cast<const UdfTabelle*>(b.get()))
                tabelle(c, frisch, *t, breite);
        }
    }

    static double zeilenhoehe(const UdfAbsatz& p) {
        double groesste = 0;
        for (const UdfElement& e : p.laeufe)
            if (const auto* l = std::get_if<UdfLauf>(&e))
                groesste = std::max(groesste, l->groesse);
        return 1.15 * (groesste > 0 ? groesste : 12);
    }

    QTextCharFormat stil(const UdfLauf& lauf) const {
        QTextCharFormat f;
        f.setFontPointSize(std::clamp(lauf.groesse, 1.0, 500.0));
        f.setFontWeight(lauf.fett ? QFont::Bold : QFont::Normal);
        f.setFontItalic(lauf.kursiv);
        f.setFontUnderline(lauf.unterstrichen);
        int alpha = int(lauf.farbe >> 24);
        // Files that give the colour as plain RGB (no alpha bits) mean it
        // opaque; taken literally the text would be invisible.
        if (alpha == 0)
            alpha = 255;
        f.setForeground(QColor(int((lauf.farbe >> 16) & 0xFF), int((lauf.farbe >> 8) & 0xFF), int(lauf.farbe & 0xFF),
                               alpha));
        if (const auto familie = _schriften.schrift(lauf))
            f.setFontFamilies({*familie});
        return f;
    }

private:
    void neuerBlock(QTextCursor& c, bool& frisch, const QTextBlockFormat& f) {
        if (frisch)
            c.setBlockFormat(f);
        else
            c.insertBlock(f);
        c.setBlockCharFormat(QTextCharFormat());
        frisch = false;
        _nachTabelle = false;
    }

    static QTextBlockFormat blockFormat(const UdfAbsatz& p) {
        QTextBlockFormat f;
        f.setLeftMargin(px(p.linksEinzug));
        f.setRightMargin(px(p.rechtsEinzug));
        f.setTopMargin(px(p.abstandOben));
        f.setBottomMargin(px(p.abstandUnten));
        return f;
    }

    static Qt::Alignment ausrichtung(int code) {
        switch (code) {
        case 1: return Qt::AlignHCenter;
        case 2: return Qt::AlignRight;
        case 3: return Qt::AlignJustify;
        default: return Qt::AlignLeft;
        }
    }

    void absatz(QTextCursor& c, bool& frisch, const UdfAbsatz& p, double breite) {
        QTextBlockFormat f = blockFormat(p);
        if (p.leer()) {
            // A length of the layout like every other: in its pixels.
            f.setLineHeight(px(zeilenhoehe(p)), QTextBlockFormat::FixedHeight);
            // The block Qt keeps after a table takes no height of its own
            // in the layout: a gap there needs a block of its own.
            if (_nachTabelle)
                frisch = false;
            neuerBlock(c, frisch, f);
            return;
        }
        if (std::any_of(p.laeufe.begin(), p.laeufe.end(),
                        [](const UdfElement& e) { return std::holds_alternative<UdfTab>(e); })) {
            tabZeile(c, frisch, p, breite - p.linksEinzug - p.rechtsEinzug);
            return;
        }
        f.setAlignment(ausrichtung(p.ausrichtung));
        f.setTextIndent(px(p.ersteZeile));
        neuerBlock(c, frisch, f);
        spannen(c, p.laeufe);
    }

    // The items of one paragraph into the cursor's block.
    void spannen(QTextCursor& c, const QList<UdfElement>& elemente) {
        for (const UdfElement& e : elemente) {
            if (const auto* l = std::get_if<UdfLauf>(&e)) {
                c.insertText(ohneSteuerzeichen(l->text), stil(*l));
            } else if (const auto* b = std::get_if<UdfBild>(&e)) {
                QImage bild;
                // An image Qt cannot read is left out; the rest still sets.
                if (!bild.loadFromData(b->daten) || bild.isNull())
                    continue;
                const QString name = QStringLiteral("udfbild:%1").arg(++_bilder);
                _dok.addResource(QTextDocument::ImageResource, QUrl(name), bild);
                QTextImageFormat bf;
                bf.setName(name);
                const double bw = bild.width(), bh = bild.height();
                const auto grenze = [](double d) { return std::clamp(d, 1.0, 5000.0); };
                if (b->breite && b->hoehe) {
                    const double w = grenze(*b->breite), h = grenze(*b->hoehe);
                    const double m = std::min(w / bw, h / bh);
                    bf.setWidth(px(bw * m));
                    bf.setHeight(px(bh * m));
                } else if (b->breite) {
                    bf.setWidth(px(grenze(*b->breite)));
                } else if (b->hoehe) {
                    bf.setHeight(px(grenze(*b->hoehe)));
                }
                c.insertImage(bf);
            }
        }
    }

    // Tab segments as boxes side by side: each starts at its tab stop (or
    // the next multiple of 36 points) measured from the paragraph's start.
    void tabZeile(QTextCursor& c, bool& frisch, const UdfAbsatz& p, double w) {
        QList<QList<UdfElement>> segmente{{}};
        for (const UdfElement& e : p.laeufe) {
            if (std::holds_alternative<UdfTab>(e))
                segmente.append(QList<UdfElement>());
            else
                segmente.last() << e;
        }
        const auto leer = [](const QList<UdfElement>& teil) {
            UdfAbsatz a;
            a.laeufe = teil;
            return a.leer();
        };
        while (segmente.size() > 1 && leer(segmente.last()))
            segmente.removeLast();
        if (segmente.size() == 1) {
            QTextBlockFormat f = blockFormat(p);
            f.setAlignment(ausrichtung(p.ausrichtung));
            neuerBlock(c, frisch, f);
            spannen(c, segmente.first());
            return;
        }
        QList<double> starts{0};
        double pos = 0;
        for (qsizetype k = 1; k < segmente.size(); ++k) {
            const auto it = std::find_if(p.tabs.begin(), p.tabs.end(), [&](double t) { return t > pos + 0.5; });
            pos = it != p.tabs.end() ? *it : (std::floor(pos / 36) + 1) * 36;
            starts << pos;
        }
        QList<double> breiten;
        for (qsizetype k = 0; k < segmente.size(); ++k) {
            const double anfang = std::clamp(starts[k], 0.0, w);
            const bool letztes = k + 1 == segmente.size();
            const double ende = letztes ? w : std::clamp(starts[k + 1], 0.0, w);
            if (letztes || ende <= anfang) {
                breiten << std::max(w - anfang, 1.0);
                break;
            }
            breiten << ende - anfang;
        }
        QTextTableFormat tf = boxFormat();
        tf.setLeftMargin(px(p.linksEinzug));
        tf.setRightMargin(px(p.rechtsEinzug));
        tf.setTopMargin(px(p.abstandOben));
        tf.setBottomMargin(px(p.abstandUnten));
        QList<QTextLength> spalten;
        for (double b : breiten)
            spalten << QTextLength(QTextLength::FixedLength, px(b));
        tf.setColumnWidthConstraints(spalten);
        QTextTable* t = tabelleEinfuegen(c, frisch, 1, int(breiten.size()), tf);
        for (int k = 0; k < breiten.size(); ++k) {
            QList<UdfElement> teil = segmente[k];
            if (k > 0 && !teil.isEmpty())
                if (auto* l = std::get_if<UdfLauf>(&teil.first())) {
                    qsizetype i = 0;
                    while (i < l->text.size() && l->text[i].isSpace())
                        ++i;
                    l->text.remove(0, i);
                }
            QTextCursor zc = t->cellAt(0, k).firstCursorPosition();
            QTextBlockFormat f;
            f.setAlignment(k == 0 ? ausrichtung(p.ausrichtung) : Qt::AlignLeft);
            zc.setBlockFormat(f);
            spannen(zc, teil);
        }
        tabelleVerlassen(c, frisch, t);
    }

    void tabelle(QTextCursor& c, bool& frisch, const UdfTabelle& t, double breite) {
        int n = 0;
        for (const auto& zeile : t.zeilen)
            n = std::max(n, int(zeile.size()));
        if (n == 0 || t.zeilen.isEmpty())
            return;
        QList<double> anteile;
        for (int j = 0; j < n; ++j)
            anteile << (t.spaltenBreiten ? std::max(t.spaltenBreiten->at(j), 0.0) : 1.0);
        double summe = 0;
        for (double a : anteile)
            summe += a;
        if (summe <= 0) {
            anteile.fill(1.0);
            summe = n;
        }
        QTextTableFormat tf = boxFormat();
        if (t.rahmen) {
            // Separate borders: Qt draws collapsed ones only from cell
            // formats. The layout rounds each border to whole points of
            // the writer and leaves out any below half a point, so a
            // quarter point on each side of an edge drew no line at all:
            // each side gets half a point, drawn as one.
            tf.setBorderCollapse(false);
            tf.setBorder(px(0.5));
            tf.setBorderBrush(QColor(0, 0, 0));
            tf.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
        }
        QList<QTextLength> spalten;
        for (double a : anteile)
            spalten << QTextLength(QTextLength::PercentageLength, 100.0 * a / summe);
        tf.setColumnWidthConstraints(spalten);
        QTextTable* tab = tabelleEinfuegen(c, frisch, int(t.zeilen.size()), n, tf);
        for (int r = 0; r < t.zeilen.size(); ++r)
            for (int j = 0; j < t.zeilen[r].size(); ++j) {
                QTextCursor zc = tab->cellAt(r, j).firstCursorPosition();
                bool zf = true;
                bloecke(zc, zf, t.zeilen[r][j], breite * anteile[j] / summe);
            }
        tabelleVerlassen(c, frisch, tab);
    }

    static QTextTableFormat boxFormat() {
        QTextTableFormat tf;
        tf.setBorder(0);
        tf.setBorderStyle(QTextFrameFormat::BorderStyle_None);
        tf.setBorderCollapse(true);
        tf.setCellPadding(0);
        tf.setCellSpacing(0);
        tf.setMargin(0);
        tf.setWidth(QTextLength(QTextLength::PercentageLength, 100));
        tf.setAlignment(Qt::AlignLeft);
        return tf;
    }

    QTextTable* tabelleEinfuegen(QTextCursor& c, bool& frisch, int zeilen, int spalten, const QTextTableFormat& tf) {
        if (!frisch)
            c.insertBlock(QTextBlockFormat(), QTextCharFormat());
        return c.insertTable(zeilen, spalten, tf);
    }

    // The cursor to the (empty) block Qt keeps after every table.
    void tabelleVerlassen(QTextCursor& c, bool& frisch, QTextTable* t) {
        c = t->lastCursorPosition();
        c.movePosition(QTextCursor::NextBlock);
        frisch = true;
        _nachTabelle = true;
    }

    const UdfSchriften& _schriften;
    QTextDocument& _dok;
    int _bilder = 0;
    // The cursor stands in the block Qt keeps after a table.
    bool _nachTabelle = false;
};

namespace {

// A text document laid out at `breite` points on the writer's metrics.
std::unique_ptr<QTextDocument> gesetzt(const UdfBloecke& bloecke, const UdfSchriften& schriften, QPaintDevice& geraet,
                                       double breite, const QFont& grund) {
    auto dok = std::make_unique<QTextDocument>();
    dok->documentLayout()->setPaintDevice(&geraet);
    dok->setDocumentMargin(0);
    dok->setDefaultFont(grund);
    dok->setUndoRedoEnabled(false);
    dok->setTextWidth(breite);
    // One edit for all content: otherwise the layout re-runs over a whole
    // table after every paragraph put into one of its cells, which grows
    // with the square of a long cell.
    QTextCursor klammer(dok.get());
    klammer.beginEditBlock();
    QTextCursor c(dok.get());
    bool frisch = true;
    _Setzer(schriften, *dok).bloecke(c, frisch, bloecke, breite);
    klammer.endEditBlock();
    return dok;
}

}  // namespace

namespace {

QByteArray infoUndSeitenNachtragen(const QByteArray& pdf, const QList<QPair<const char*, QString>>& eintraege,
                                   std::optional<QSizeF> seitenGroesse) {
    const PdfRoh roh(pdf);
    QByteArray info = "<<";
    for (const auto& [schluessel, wert] : eintraege)
        if (!wert.isEmpty())
            info += " /" + QByteArray(schluessel) + ' ' + pdf_nachtrag::pdfText(wert);
    info += " >>";
    QMap<qint64, QByteArray> objekte{{roh.groesse(), info}};
    if (seitenGroesse) {
        const QByteArray kasten =
            " /MediaBox [0 0 " + pdf_nachtrag::zahlGenau(seitenGroesse->width()) + ' ' +
            pdf_nachtrag::zahlGenau(seitenGroesse->height()) + "] >>";
        for (const qint64 nummer : pdf_nachtrag::seitenObjekte(roh))
            if (const std::optional<QByteArray> d = roh.dict(nummer))
                if (const std::optional<QByteArray> ohne = pdf_nachtrag::ohneSchluessel(*d, "/MediaBox"))
                    objekte.insert(nummer, ohne->chopped(2) + kasten);
    }
    return roh.nachtragen(objekte, QByteArray::number(roh.groesse()) + " 0 R");
}

}  // namespace

QByteArray infoNachtragen(const QByteArray& pdf, const QList<QPair<const char*, QString>>& eintraege) {
    return infoUndSeitenNachtragen(pdf, eintraege, std::nullopt);
}

QList<QPair<const char*, QString>> velmorInfo(const QString& titel) {
    return {{"Title", titel},
            {"Creator", sprache::tr("Velmor PDF")},
            {"Producer", QStringLiteral("Velmor PDF")},
            {"CreationDate", pdf_nachtrag::pdfDatum(QDateTime::currentDateTime())}};
}

QFuture<QByteArray> udfDokumentZuPdf(const UdfDokument& dokument, const UdfSchriften& schriften,
                                     const QString& name) {
    const QString betreff = dokument.pruefcode ? QStringLiteral("UYAP UDF, doğrulama kodu ") + *dokument.pruefcode
                                               : QStringLiteral("UYAP UDF");
    QList<QPair<const char*, QString>> info = velmorInfo(name);
    info.insert(1, {"Subject", betreff});
    info.insert(2, {"Keywords", dokument.pruefcode.value_or(QString())});
    return satzZuPdf(dokument, schriften, info);
}

QFuture<QByteArray> satzZuPdf(const UdfDokument& dokument, const UdfSchriften& schriften,
                              const QList<QPair<const char*, QString>>& info) {
    try {
        QString name;
        for (const auto& [schluessel, wert] : info)
            if (QByteArray(schluessel) == "Title")
                name = wert;
        const double seiteB = dokument.seitenBreite(), seiteH = dokument.seitenHoehe();
        auto rand = [&](int i) { return std::clamp(dokument.raender.value(i), 0.0, 200.0); };
        const double links = rand(0), oben = rand(1), rechts = rand(2), unten = rand(3);
        const double breite = std::max(seiteB - links - rechts, 36.0);

        QBuffer puffer;
        puffer.open(QIODevice::WriteOnly);
        QPdfWriter schreiber(&puffer);
        schreiber.setPageLayout(QPageLayout(QPageSize(QSizeF(seiteB, seiteH), QPageSize::Point), QPageLayout::Portrait,
                                            QMarginsF(0, 0, 0, 0), QPageLayout::Point));
        schreiber.setResolution(72);
        schreiber.setTitle(name);
        schreiber.setCreator(sprache::tr("Velmor PDF"));

        QFont grund;
        if (const auto f = schriften.serif[0] ? schriften.serif[0] : schriften.sans[0])
            grund = QFont(*f);
        grund.setPointSizeF(12);

        const bool mitKopf = std::any_of(dokument.kopf.begin(), dokument.kopf.end(),
                                         [](const auto& b) { return sichtbar(*b); });
        std::unique_ptr<QTextDocument> kopf, fuss;
        double kopfH = 0, fussH = 0;
        if (mitKopf) {
            kopf = gesetzt(dokument.kopf, schriften, schreiber, breite, grund);
            kopfH = kopf->documentLayout()->documentSize().height();
        }
        if (!dokument.fuss.isEmpty()) {
            fuss = gesetzt(dokument.fuss, schriften, schreiber, breite, grund);
            fussH = fuss->documentLayout()->documentSize().height();
        }
        // Header and footer never take the whole page: the body keeps room
        // for a few lines.
        const double platz = seiteH - oben - unten;
        const double koerperH = std::max(platz - kopfH - fussH, std::min(72.0, platz));
        auto koerper = gesetzt(dokument.bloecke, schriften, schreiber, breite, grund);
        koerper->setPageSize(QSizeF(breite, koerperH));
        const int seiten = std::max(1, koerper->pageCount());

        QPainter maler(&schreiber);
        auto zeichnen = [&](QTextDocument& dok, double x, double y, const QRectF& ausschnitt) {
            maler.save();
            maler.translate(x, y);
            maler.setClipRect(ausschnitt);
            QAbstractTextDocumentLayout::PaintContext ctx;
            ctx.clip = ausschnitt;
            dok.documentLayout()->draw(&maler, ctx);
            maler.restore();
        };
        for (int i = 0; i < seiten; ++i) {
            if (i > 0)
                schreiber.newPage();
            if (kopf)
                zeichnen(*kopf, links, oben, QRectF(0, 0, breite, kopfH));
            zeichnen(*koerper, links, oben + kopfH - i * koerperH, QRectF(0, i * koerperH, breite, koerperH));
            if (fuss)
                zeichnen(*fuss, links, seiteH - unten - fussH, QRectF(0, 0, breite, fussH));
        }
        maler.end();

        // Qt writes neither subject nor keywords, names itself as the
        // producer and gives the page size in whole points (A4 as 595 ×
        // 842): one incremental update writes a new /Info and the pages
        // with the format's own size.
        const QByteArray pdf = infoUndSeitenNachtragen(puffer.data(), info, QSizeF(seiteB, seiteH));
        return QtFuture::makeReadyFuture(pdf);
    } catch (...) {
        return QtFuture::makeExceptionalFuture<QByteArray>(std::current_exception());
    }
}

QFuture<QByteArray> udfZuPdf(const QByteArray& daten, const QString& name) {
    try {
        const UdfDokument dok = udfLesen(daten);
        return udfDokumentZuPdf(dok, UdfSchriften::vomSystem(), name);
    } catch (...) {
        return QtFuture::makeExceptionalFuture<QByteArray>(std::current_exception());
    }
}

}  // namespace velmor::udf
