/*
 * Converts a PDF into a .pptx package whose slides are page pictures. pdfAlsPowerPoint has the PDF
 * opened and starts the coroutine pptxAblauf, which renders page after page, codes each picture as
 * JPEG on the pool and collects the results. pptxErzeugen then builds the XML parts as byte arrays
 * and zips them together with the pictures. The parts refer to each other through relationship ids
 * such as rIdMaster, rIdFolie1 and rIdBild, so an id written into a part must also appear in that
 * part's .rels entry.
 */
#include "data/umwandlung/powerpoint_export.h"

#include "data/umwandlung/office_paket.h"
#include "plattform/engine_arbeiter.h"
#include "plattform/zukunft_ablauf.h"

#include <QXmlStreamWriter>
#include <QtConcurrent>

#include <algorithm>
#include <cmath>
#include <exception>

namespace velmor::powerpoint_export {

namespace {

using office_paket::naechste;

const QString nsP = QStringLiteral("http://schemas.openxmlformats.org/presentationml/2006/main");
// Relationship types for the .rels parts. They extend the same namespace that wurzel binds to the
// prefix r.
const QString typFolie = office_paket::ns::r + QStringLiteral("/slide");
const QString typLayout = office_paket::ns::r + QStringLiteral("/slideLayout");
const QString typMaster = office_paket::ns::r + QStringLiteral("/slideMaster");
const QString typThema = office_paket::ns::r + QStringLiteral("/theme");

// The slide in EMU, 914,400 to the inch: 13.333 × 7.5 inches. praesentation writes the same two
// numbers as text, so both places have to change together.
constexpr qint64 folieB = 12'192'000, folieH = 6'858'000;

// 150 dpi, or less when that would make more than about 20 million pixels.
QSize bildGroesse(double w, double h) {
    // Pixels per point. An A4 page of 595 × 842 points becomes about 1240 × 1754 pixels.
    double c = 150.0 / 72.0;
    // The limit applies to the area, so both sides shrink by the same factor: 3000 × 3000 points
    // would give 6250 × 6250 pixels, about 39 million, so c drops from 2.083 to about 1.491 and
    // each side to about 4472.
    if ((w * c) * (h * c) > 20'000'000.0)
        c = std::sqrt(20'000'000.0 / (w * h));
    // The lower bound keeps a very thin page from getting a side of zero pixels. Each side is
    // clamped on its own, after the common scale.
    return {int(std::clamp<qint64>(naechste(w * c), 1, 32767)), int(std::clamp<qint64>(naechste(h * c), 1, 32767))};
}

// The parameters are taken by value because a coroutine copies them into its frame. They stay
// valid across each co_await, even after the lambda that made the call has returned.
zukunft::Ablauf<QByteArray> pptxAblauf(EngineDokumentInfo info, QString titel, std::function<void(int, int)> fortschritt) {
    QByteArray ergebnis;
    QList<FolienBild> bilder;
    const int n = info.seitenzahl;
    // The engine renders the next page while a pool thread codes this one.
    QFuture<office_paket::SeitenBild> naechstesF;
    // The first page is requested before the loop, since each turn waits for a rendering that was
    // started earlier. With no pages the future stays unset, the loop does not run and the package
    // gets no slides.
    if (n > 0)
        naechstesF = office_paket::seiteRendern(info.handle, 0, bildGroesse);
    for (int i = 0; i < n; ++i) {
        if (fortschritt)
            fortschritt(i + 1, n);
        // Keeps this page's future, because naechstesF is overwritten below with the one for the
        // next page.
        QFuture<office_paket::SeitenBild> bildF = naechstesF;
        office_paket::SeitenBild s = co_await zukunft::warten(bildF);
        // This has to come before the `continue` below: a page without a picture would otherwise
        // leave naechstesF unchanged, and the next turn would wait for the old page again. It also
        // means that no more than one page is requested ahead.
        if (i + 1 < n)
            naechstesF = office_paket::seiteRendern(info.handle, i + 1, bildGroesse);
        // Slides are numbered by their place in `bilder`, not by PDF page: if page 2 of 3 has no
        // picture, page 3 becomes slide 2.
        if (s.bild.isNull())
            continue;
        // Read before the image is moved into the lambda, after which s.bild no longer holds it.
        const int bw = s.bild.width(), bh = s.bild.height();
        QFuture<QByteArray> jpegF =
            QtConcurrent::run([bild = std::move(s.bild)] { return office_paket::jpegKodieren(bild, 85); });
        QByteArray jpeg = co_await zukunft::warten(jpegF);
        // A picture that could not be coded is dropped like one that was not drawn, and the export
        // goes on.
        if (!jpeg.isEmpty())
            bilder.append({bw, bh, std::move(jpeg)});
    }
    // Building and zipping the package also runs on the pool. `bilder` is moved into the job, so
    // it must not be used after this point.
    QFuture<QByteArray> paketF =
        QtConcurrent::run([bilder = std::move(bilder), titel] { return pptxErzeugen(bilder, titel); });
    ergebnis = co_await zukunft::warten(paketF);
    co_return ergebnis;
}

// A part whose root carries the prefixes a, r and p.
void wurzel(QXmlStreamWriter& w, const QString& name) {
    // The root element stays open. Attributes such as saveSubsetFonts must be added directly after
    // this call, because QXmlStreamWriter accepts them only until the next element or text is
    // written.
    office_paket::teilBeginnen(w);
    w.writeStartElement(name);
    // The prefixes are declared as plain attributes, and element names are passed with their
    // prefix as text, as in "p:sld". The writer therefore does no namespace handling of its own.
    w.writeAttribute(QStringLiteral("xmlns:a"), office_paket::ns::a);
    w.writeAttribute(QStringLiteral("xmlns:r"), office_paket::ns::r);
    w.writeAttribute(QStringLiteral("xmlns:p"), nsP);
}

void leer(QXmlStreamWriter& w, const QString& name, const QList<QPair<QString, QString>>& attribute = {}) {
    // An empty element closes itself, so no writeEndElement belongs to it; an extra one would
    // close the parent. Its attributes have to follow at once.
    w.writeEmptyElement(name);
    for (const auto& [k, v] : attribute)
        w.writeAttribute(k, v);
}

// The group shape every shape tree starts with; leaves p:spTree open.
void baumBeginnen(QXmlStreamWriter& w) {
    // p:cSld stays open as well, so a caller has two elements to close after adding its shapes.
    w.writeStartElement(QStringLiteral("p:cSld"));
    w.writeStartElement(QStringLiteral("p:spTree"));
    w.writeStartElement(QStringLiteral("p:nvGrpSpPr"));
    // Shape ids must be unique within a slide. The group takes 1, and folie gives the picture 2.
    leer(w, QStringLiteral("p:cNvPr"), {{"id", "1"}, {"name", ""}});
    leer(w, QStringLiteral("p:cNvGrpSpPr"));
    leer(w, QStringLiteral("p:nvPr"));
    w.writeEndElement();
    w.writeStartElement(QStringLiteral("p:grpSpPr"));
    w.writeStartElement(QStringLiteral("a:xfrm"));
    leer(w, QStringLiteral("a:off"), {{"x", "0"}, {"y", "0"}});
    leer(w, QStringLiteral("a:ext"), {{"cx", "0"}, {"cy", "0"}});
    leer(w, QStringLiteral("a:chOff"), {{"x", "0"}, {"y", "0"}});
    leer(w, QStringLiteral("a:chExt"), {{"cx", "0"}, {"cy", "0"}});
    w.writeEndElement();
    w.writeEndElement();
}

void farbeAusSchema(QXmlStreamWriter& w) {
    w.writeStartElement(QStringLiteral("a:solidFill"));
    // phClr stands for the colour that a shape supplies when it refers to the style, so one entry
    // serves each theme colour.
    leer(w, QStringLiteral("a:schemeClr"), {{"val", "phClr"}});
    w.writeEndElement();
}

QByteArray praesentation(int folien) {
    QByteArray b;
    QXmlStreamWriter w(&b);
    wurzel(w, QStringLiteral("p:presentation"));
    w.writeAttribute(QStringLiteral("saveSubsetFonts"), QStringLiteral("1"));
    w.writeStartElement(QStringLiteral("p:sldMasterIdLst"));
    // Ids of masters and layouts start at 2^31 and share one range, so the layout listed in
    // master() uses the next number.
    leer(w, QStringLiteral("p:sldMasterId"), {{"id", "2147483648"}, {"r:id", "rIdMaster"}});
    w.writeEndElement();
    w.writeStartElement(QStringLiteral("p:sldIdLst"));
    // Slide ids must be at least 256, hence 255 + k for k from 1. The r:id matches the entry that
    // pptxErzeugen adds for the same k.
    for (int k = 1; k <= folien; ++k)
        leer(w, QStringLiteral("p:sldId"), {{"id", QString::number(255 + k)}, {"r:id", QStringLiteral("rIdFolie%1").arg(k)}});
    w.writeEndElement();
    leer(w, QStringLiteral("p:sldSz"), {{"cx", "12192000"}, {"cy", "6858000"}});
    leer(w, QStringLiteral("p:notesSz"), {{"cx", "6858000"}, {"cy", "9144000"}});
    office_paket::teilBeenden(w);
    return b;
}

QByteArray master() {
    QByteArray b;
    QXmlStreamWriter w(&b);
    wurzel(w, QStringLiteral("p:sldMaster"));
    baumBeginnen(w);
    w.writeEndElement();  // p:spTree
    w.writeEndElement();  // p:cSld
    // Maps the colour names used on slides to those of the theme: background 1 is the theme's lt1
    // and text 1 its dk1.
    leer(w, QStringLiteral("p:clrMap"),
         {{"bg1", "lt1"}, {"tx1", "dk1"}, {"bg2", "lt2"}, {"tx2", "dk2"}, {"accent1", "accent1"},
          {"accent2", "accent2"}, {"accent3", "accent3"}, {"accent4", "accent4"}, {"accent5", "accent5"},
          {"accent6", "accent6"}, {"hlink", "hlink"}, {"folHlink", "folHlink"}});
    w.writeStartElement(QStringLiteral("p:sldLayoutIdLst"));
    // rId1 leads to the layout through slideMaster1.xml.rels. The list and the root are still open
    // here and are left to teilBeenden.
    leer(w, QStringLiteral("p:sldLayoutId"), {{"id", "2147483649"}, {"r:id", "rId1"}});
    office_paket::teilBeenden(w);
    return b;
}

QByteArray layout() {
    QByteArray b;
    QXmlStreamWriter w(&b);
    wurzel(w, QStringLiteral("p:sldLayout"));
    // These attributes belong to the root, so they must be written before baumBeginnen opens the
    // first child.
    w.writeAttribute(QStringLiteral("type"), QStringLiteral("blank"));
    w.writeAttribute(QStringLiteral("preserve"), QStringLiteral("1"));
    baumBeginnen(w);
    w.writeEndElement();
    w.writeEndElement();
    w.writeStartElement(QStringLiteral("p:clrMapOvr"));
    leer(w, QStringLiteral("a:masterClrMapping"));
    office_paket::teilBeenden(w);
    return b;
}

QByteArray folie(int k, const FolienBild& bild) {
    // The smaller of the two ratios lets the whole picture fit. For 1240 × 1754 pixels the height
    // decides: 6,858,000 / 1754 is about 3910 EMU per pixel, which gives cx = 4,848,301 and cy =
    // 6,858,000.
    const double s = std::min(double(folieB) / bild.breite, double(folieH) / bild.hoehe);
    const qint64 cx = naechste(bild.breite * s), cy = naechste(bild.hoehe * s);
    // Half of the remaining space goes on each side: in the same example x = 3,671,849 and y = 0.
    // The division drops an odd EMU.
    const qint64 x = (folieB - cx) / 2, y = (folieH - cy) / 2;
    QByteArray b;
    QXmlStreamWriter w(&b);
    wurzel(w, QStringLiteral("p:sld"));
    baumBeginnen(w);
    w.writeStartElement(QStringLiteral("p:pic"));
    w.writeStartElement(QStringLiteral("p:nvPicPr"));
    leer(w, QStringLiteral("p:cNvPr"), {{"id", "2"}, {"name", QStringLiteral("Seite %1").arg(k)}});
    w.writeStartElement(QStringLiteral("p:cNvPicPr"));
    leer(w, QStringLiteral("a:picLocks"), {{"noChangeAspect", "1"}});
    w.writeEndElement();
    leer(w, QStringLiteral("p:nvPr"));
    w.writeEndElement();
    w.writeStartElement(QStringLiteral("p:blipFill"));
    // rIdBild is resolved in this slide's own .rels part, so the same id can serve each slide with
    // a different picture.
    leer(w, QStringLiteral("a:blip"), {{"r:embed", "rIdBild"}});
    // The picture is stretched over its whole frame. This does not distort it, because cx and cy
    // keep its proportions.
    w.writeStartElement(QStringLiteral("a:stretch"));
    leer(w, QStringLiteral("a:fillRect"));
    w.writeEndElement();
    w.writeEndElement();
    w.writeStartElement(QStringLiteral("p:spPr"));
    w.writeStartElement(QStringLiteral("a:xfrm"));
    leer(w, QStringLiteral("a:off"), {{"x", QString::number(x)}, {"y", QString::number(y)}});
    leer(w, QStringLiteral("a:ext"), {{"cx", QString::number(cx)}, {"cy", QString::number(cy)}});
    w.writeEndElement();
    w.writeStartElement(QStringLiteral("a:prstGeom"));
    w.writeAttribute(QStringLiteral("prst"), QStringLiteral("rect"));
    leer(w, QStringLiteral("a:avLst"));
    w.writeEndElement();
    w.writeEndElement();  // p:spPr
    w.writeEndElement();  // p:pic
    w.writeEndElement();  // p:spTree
    w.writeEndElement();  // p:cSld
    w.writeStartElement(QStringLiteral("p:clrMapOvr"));
    leer(w, QStringLiteral("a:masterClrMapping"));
    office_paket::teilBeenden(w);
    return b;
}

}  // namespace

QByteArray thema() {
    QByteArray b;
    QXmlStreamWriter w(&b);
    office_paket::teilBeginnen(w);
    w.writeStartElement(QStringLiteral("a:theme"));
    w.writeAttribute(QStringLiteral("xmlns:a"), office_paket::ns::a);
    w.writeAttribute(QStringLiteral("name"), QStringLiteral("Velmor"));
    w.writeStartElement(QStringLiteral("a:themeElements"));
    w.writeStartElement(QStringLiteral("a:clrScheme"));
    w.writeAttribute(QStringLiteral("name"), QStringLiteral("Velmor"));
    w.writeStartElement(QStringLiteral("a:dk1"));
    leer(w, QStringLiteral("a:sysClr"), {{"val", "windowText"}, {"lastClr", "000000"}});
    w.writeEndElement();
    w.writeStartElement(QStringLiteral("a:lt1"));
    leer(w, QStringLiteral("a:sysClr"), {{"val", "window"}, {"lastClr", "FFFFFF"}});
    w.writeEndElement();
    // The schema fixes the order of these colours after dk1 and lt1, so they are kept in a list; a
    // sorted map would reorder them.
    const QList<QPair<QString, QString>> farben{{"a:dk2", "12304A"},     {"a:lt2", "E7E6E6"},    {"a:accent1", "1AA3D6"},
                                                {"a:accent2", "ED7D31"}, {"a:accent3", "A5A5A5"}, {"a:accent4", "FFC000"},
                                                {"a:accent5", "5B9BD5"}, {"a:accent6", "70AD47"}, {"a:hlink", "0563C1"},
                                                {"a:folHlink", "954F72"}};
    for (const auto& [name, wert] : farben) {
        w.writeStartElement(name);
        leer(w, QStringLiteral("a:srgbClr"), {{"val", wert}});
        w.writeEndElement();
    }
    w.writeEndElement();  // a:clrScheme
    w.writeStartElement(QStringLiteral("a:fontScheme"));
    w.writeAttribute(QStringLiteral("name"), QStringLiteral("Velmor"));
    for (const QString& art : {QStringLiteral("a:majorFont"), QStringLiteral("a:minorFont")}) {
        w.writeStartElement(art);
        leer(w, QStringLiteral("a:latin"), {{"typeface", "Calibri"}});
        leer(w, QStringLiteral("a:ea"), {{"typeface", ""}});
        leer(w, QStringLiteral("a:cs"), {{"typeface", ""}});
        w.writeEndElement();
    }
    w.writeEndElement();
    w.writeStartElement(QStringLiteral("a:fmtScheme"));
    w.writeAttribute(QStringLiteral("name"), QStringLiteral("Velmor"));
    // The format scheme needs at least three entries in each of its four style lists, so each is
    // filled with three equal ones.
    w.writeStartElement(QStringLiteral("a:fillStyleLst"));
    for (int i = 0; i < 3; ++i)
        farbeAusSchema(w);
    w.writeEndElement();
    w.writeStartElement(QStringLiteral("a:lnStyleLst"));
    for (int i = 0; i < 3; ++i) {
        w.writeStartElement(QStringLiteral("a:ln"));
        // 9525 EMU are 0.75 points, at 12,700 EMU to the point.
        w.writeAttribute(QStringLiteral("w"), QStringLiteral("9525"));
        farbeAusSchema(w);
        w.writeEndElement();
    }
    w.writeEndElement();
    w.writeStartElement(QStringLiteral("a:effectStyleLst"));
    for (int i = 0; i < 3; ++i) {
        w.writeStartElement(QStringLiteral("a:effectStyle"));
        leer(w, QStringLiteral("a:effectLst"));
        w.writeEndElement();
    }
    w.writeEndElement();
    w.writeStartElement(QStringLiteral("a:bgFillStyleLst"));
    for (int i = 0; i < 3; ++i)
        farbeAusSchema(w);
    office_paket::teilBeenden(w);
    return b;
}

QFuture<QByteArray> pdfAlsPowerPoint(QByteArray pdf, QString titel, std::function<void(int, int)> fortschritt) {
    // pptxAblauf returns an Ablauf, so the lambda names QFuture as its return type to have it
    // converted. Title and callback move into the lambda and are copied from there into the
    // coroutine.
    return office_paket::mitDokument<QByteArray>(
        std::move(pdf),
        [titel = std::move(titel), fortschritt = std::move(fortschritt)](const EngineDokumentInfo& info) -> QFuture<QByteArray> {
            return pptxAblauf(info, titel, fortschritt);
        });
}

QByteArray pptxErzeugen(const QList<FolienBild>& bilder, const QString& titel) {
    const int s = int(bilder.size());
    // Part names in the content types start with a slash, while the zip entries below name the
    // same files without one. A new XML part needs an entry in both lists.
    QList<QPair<QString, QString>> typen{
        {"/ppt/presentation.xml", "application/vnd.openxmlformats-officedocument.presentationml.presentation.main+xml"},
        {"/ppt/slideMasters/slideMaster1.xml", "application/vnd.openxmlformats-officedocument.presentationml.slideMaster+xml"},
        {"/ppt/slideLayouts/slideLayout1.xml", "application/vnd.openxmlformats-officedocument.presentationml.slideLayout+xml"},
        {"/ppt/theme/theme1.xml", "application/vnd.openxmlformats-officedocument.theme+xml"},
        {"/docProps/core.xml", "application/vnd.openxmlformats-package.core-properties+xml"}};
    // Targets are relative to the folder of the part that owns the relationships, here ppt/.
    QList<office_paket::Beziehung> praesRels{{"rIdMaster", typMaster, "slideMasters/slideMaster1.xml"},
                                             {"rIdTheme", typThema, "theme/theme1.xml"}};
    for (int k = 1; k <= s; ++k) {
        typen.append({QStringLiteral("/ppt/slides/slide%1.xml").arg(k),
                      "application/vnd.openxmlformats-officedocument.presentationml.slide+xml"});
        praesRels.append({QStringLiteral("rIdFolie%1").arg(k), typFolie, QStringLiteral("slides/slide%1.xml").arg(k)});
    }
    // The pictures need no entry of their own in `typen`, because the default for the extension
    // jpg covers them.
    QList<office_paket::Eintrag> eintraege{
        {"[Content_Types].xml",
         office_paket::inhaltsTypen({{"rels", "application/vnd.openxmlformats-package.relationships+xml"},
                                     {"xml", "application/xml"},
                                     {"jpg", "image/jpeg"}},
                                    typen)},
        {"_rels/.rels", office_paket::beziehungen({{"rId1", office_paket::ns::typDokument, "ppt/presentation.xml"},
                                                  {"rId2", office_paket::ns::typKern, "docProps/core.xml"}})},
        {"docProps/core.xml", office_paket::kernEigenschaften(titel)},
        {"ppt/presentation.xml", praesentation(s)},
        {"ppt/_rels/presentation.xml.rels", office_paket::beziehungen(praesRels)},
        {"ppt/slideMasters/slideMaster1.xml", master()},
        {"ppt/slideMasters/_rels/slideMaster1.xml.rels",
         office_paket::beziehungen({{"rId1", typLayout, "../slideLayouts/slideLayout1.xml"},
                                    {"rId2", typThema, "../theme/theme1.xml"}})},
        {"ppt/slideLayouts/slideLayout1.xml", layout()},
        {"ppt/slideLayouts/_rels/slideLayout1.xml.rels",
         office_paket::beziehungen({{"rId1", typMaster, "../slideMasters/slideMaster1.xml"}})},
        {"ppt/theme/theme1.xml", thema()},
    };
    // Slide, .rels part and picture share the number k, which starts at 1, while the list index
    // starts at 0. The loop must run over the same range as the one above, or the content types
    // and relationships would name slides that are not in the zip.
    for (int k = 1; k <= s; ++k) {
        const FolienBild& bild = bilder[k - 1];
        eintraege.append({QStringLiteral("ppt/slides/slide%1.xml").arg(k), folie(k, bild)});
        eintraege.append({QStringLiteral("ppt/slides/_rels/slide%1.xml.rels").arg(k),
                          office_paket::beziehungen({{"rId1", typLayout, "../slideLayouts/slideLayout1.xml"},
                                                     {"rIdBild", office_paket::ns::typBild,
                                                      QStringLiteral("../media/seite%1.jpg").arg(k)}})});
        eintraege.append({QStringLiteral("ppt/media/seite%1.jpg").arg(k), bild.jpeg});
    }
    return office_paket::zipSchreiben(eintraege);
}

}  // namespace velmor::powerpoint_export
