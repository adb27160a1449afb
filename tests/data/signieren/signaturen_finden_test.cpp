// Finding the signatures of a file among its objects: the dictionaries as
// different programs write them, those whose byte range cannot be what was
// signed (listed, as broken), text outside the objects that only looks like
// a signature, and hostile files with very many signature dictionaries,
// read in linear time and bounded memory.
#include "data/pdf/pdf_nachtrag.h"
#include "data/signieren/signaturen_finden.h"
#include "gemeinsam/grenzen.h"
#include "gemeinsam/testhilfe.h"

#include <array>
#include <gtest/gtest.h>

using namespace velmor;

namespace {

const QByteArray platzhalter = "[##################################]";

// The text with `platzhalter` replaced by the byte range of the first
// /Contents string after it (or of `lueckeVon` … `lueckeBis` when given):
// the whole file but that string.
QByteArray mitBereich(QByteArray text, qint64 lueckeVon = -1, qint64 lueckeBis = -1) {
    const qsizetype wo = text.indexOf(platzhalter);
    qint64 b = lueckeVon, c = lueckeBis;
    if (b < 0) {
        b = text.indexOf('<', text.indexOf("/Contents", wo));
        c = text.indexOf('>', b) + 1;
    }
    const QByteArray zahlen = ("[0 " + QByteArray::number(b) + ' ' + QByteArray::number(c) + ' ' +
                               QByteArray::number(text.size() - c))
                                  .leftJustified(platzhalter.size() - 1, ' ') +
                              ']';
    return text.replace(wo, platzhalter.size(), zahlen);
}

QByteArray datei(const QByteArray& dict) { return mitBereich("%PDF-1.7\n5 0 obj\n" + dict + "\nendobj\n%%EOF\n"); }

// A DER SEQUENCE with a two-byte length as a signer writes it, padded
// with zeros as its placeholder was.
const QByteArray cms82 = QByteArray::fromHex("30820003AABBCC");
const QByteArray hex82 = cms82.toHex() + QByteArray(40, '0');

}  // namespace

TEST(SignaturenFinden, DictionariesWieProgrammeSieSchreiben) {
    struct Fall {
        const char* was;
        QByteArray datei;
        QString name, zeit, grund;
        bool luecke = true;
        QByteArray cms = cms82;
    };
    QList<Fall> faelle{
        {"values before /Contents, an escaped parenthesis",
         datei("<< /Type /Sig /Name (Erika) /M (D:20250101120000Z) /Reason (Pr\\374fung \\) ok) /ByteRange " +
               platzhalter + " /Contents <" + hex82 + "> >>"),
         "Erika", "D:20250101120000Z", QStringLiteral("Prüfung ) ok")},
        {"values after /Contents, name as UTF-16",
         datei("<< /ByteRange " + platzhalter + " /Contents <" + hex82 + "> /Name <FEFF00C40073> /Reason(a(b)c) >>"),
         QStringLiteral("Äs"), "", "a(b)c"},
        {"line break between /Contents and its string",
         datei("<< /ByteRange " + platzhalter + " /Contents\r\n <" + hex82 + "> >>"), "", "", ""},
        {"another string than the dictionary's /Contents as the gap",
         [] {
             const QByteArray text = "%PDF-1.7\n5 0 obj\n<< /ByteRange " + platzhalter + " /Contents <" + hex82 +
                                     "> /X <" + hex82 + "> >>\nendobj\n%%EOF\n";
             const qint64 b = text.indexOf('<', text.indexOf("/X"));
             return mitBereich(text, b, text.indexOf('>', b) + 1);
         }(),
         "", "", "", false},
        {"a gap after /Contents holding other digits than its value",
         [] {
             const QByteArray text = "%PDF-1.7\n5 0 obj\n<< /ByteRange " + platzhalter + " /Contents <" + hex82 +
                                     "> /Contents <" + QByteArray(hex82.size(), 'F') + "> >>\nendobj\n%%EOF\n";
             const qint64 b = text.indexOf('<', text.indexOf("/Contents"));
             return mitBereich(text, b, text.indexOf('>', b) + 1);
         }(),
         "", "", "", false, QByteArray::fromHex(QByteArray(hex82.size(), 'F'))},
        {"three-byte DER length",
         datei("<< /ByteRange " + platzhalter + " /Contents <3083000002AAAA" + QByteArray(20, '0') + "> >>"), "", "",
         "", true, QByteArray::fromHex("3083000002AAAA")},
        {"DER longer than the string: all bytes kept",
         datei("<< /ByteRange " + platzhalter + " /Contents <30820010AABB> >>"), "", "", "", true,
         QByteArray::fromHex("30820010AABB")},
        {"a reason far behind /Contents, inside the dictionary",
         datei("<< /Name (N) /ByteRange " + platzhalter + " /Contents <" + hex82 + "> /Reason (" +
               QByteArray(300, 'x') + ") >>"),
         "N", "", QString(300, u'x')},
        {"values behind the dictionary are not its own",
         datei("<< /ByteRange " + platzhalter + " /Contents <" + hex82 + "> /Sub << /X (>>) >> >> (>>) /Reason (fremd)"),
         "", "", ""},
    };
    {
        // Written after a long run behind the gap.
        const QByteArray text = "%PDF-1.7\n5 0 obj\n<< /Contents <" + hex82 + ">" + QByteArray(300, ' ') +
                                "/Name (Spaet) /ByteRange " + platzhalter + " >>\nendobj\n";
        const qint64 b = text.indexOf('<', text.indexOf("/Contents"));
        faelle.append({"/ByteRange far behind the gap", mitBereich(text, b, text.indexOf('>', b) + 1), "Spaet", "", ""});
    }
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.was);
        const QList<GefundeneSignatur> s = signatur::signaturenFinden(f.datei);
        ASSERT_EQ(s.size(), 1);
        EXPECT_EQ(s[0].name, f.name);
        EXPECT_EQ(s[0].zeit, f.zeit);
        EXPECT_EQ(s[0].grund, f.grund);
        EXPECT_EQ(s[0].luckeIstContents, f.luecke);
        EXPECT_EQ(s[0].cms.toHex(), f.cms.toHex());
        EXPECT_TRUE(s[0].ganzeDatei);
        if (f.luecke)
            EXPECT_EQ(s[0].bytebereich[0] + s[0].bytebereich[1], f.datei.indexOf('<', f.datei.indexOf("/Contents")))
                << "the first range ends where the gap begins";
    }
}

// As a common signing library writes the dictionary: /Reason and
// /Location some 200 bytes behind /Contents, after entries holding
// dictionaries and strings with parentheses and ">>" in them.
TEST(SignaturenFinden, WerteWeitHinterContents) {
    const QByteArray rest = "/Filter /Adobe.PPKLite /SubFilter /ETSI.CAdES.detached /M (D:20250101120000+01'00') "
                            "/Prop_Build << /App << /Name /Signer /REx (7.2 \\(>>\\)) >> /Filter << /Name "
                            "/Adobe.PPKLite >> >> /ContactInfo (a\\)b) /Reason (Genehmigt) /Location (Bremen) ";
    const QByteArray d = datei("<< /Type /Sig /ByteRange " + platzhalter + " /Contents <" + hex82 + "> " + rest + ">>");
    const qsizetype c = d.indexOf('>', d.indexOf("/Contents")) + 1;
    ASSERT_GT(d.indexOf("/Location") - c, 200);
    const QList<GefundeneSignatur> s = signatur::signaturenFinden(d);
    ASSERT_EQ(s.size(), 1);
    EXPECT_EQ(s[0].grund, "Genehmigt");
    EXPECT_EQ(s[0].ort, "Bremen");
    EXPECT_EQ(s[0].zeit, "D:20250101120000+01'00'");
}

// A value of a megabyte, written after /Contents and before the time and
// place, leaves none of them out: the long one reads shortened, the
// others whole. Literal and UTF-16 hexadecimal strings alike.
TEST(SignaturenFinden, RiesigeWerteGekuerzt) {
    const QByteArray lang(1 << 20, 'x');
    QByteArray utf16 = "FEFF";
    for (int i = 0; i < (1 << 18); ++i)
        utf16 += "00C4";
    struct Fall {
        const char* was;
        QByteArray grund;
        QString anfang;
    };
    const QList<Fall> faelle{
        {"literal", "(" + lang + ")", "xxx"},
        {"literal with escapes", "(" + QByteArray(1 << 20, '\\') + ")", "\\\\\\"},
        {"UTF-16", "<" + utf16 + ">", QStringLiteral("ÄÄÄ")},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.was);
        const QList<GefundeneSignatur> s = signatur::signaturenFinden(
            datei("<< /Type /Sig /ByteRange " + platzhalter + " /Contents <" + hex82 + "> /Reason " + f.grund +
                  " /M (D:20250101120000Z) /Location (Bremen) >>"));
        ASSERT_EQ(s.size(), 1);
        EXPECT_TRUE(s[0].grund.startsWith(f.anfang)) << s[0].grund.left(20).toStdString();
        EXPECT_TRUE(s[0].grund.endsWith(QStringLiteral("…")));
        EXPECT_GT(s[0].grund.size(), 200);
        EXPECT_LT(s[0].grund.size(), 1100);
        EXPECT_EQ(s[0].zeit, "D:20250101120000Z");
        EXPECT_EQ(s[0].ort, "Bremen");
    }
}

// A signature dictionary whose /ByteRange cannot be what was signed is
// still a signature of the file: listed, its gap no /Contents string and
// the file not covered, so that it shows as broken rather than as none.
// What stands outside the objects is none.
TEST(SignaturenFinden, BereicheDieNichtPassenUndSpaetereNachtraege) {
    const auto mitEigenemBereich = [](const QByteArray& bereich) {
        return "%PDF-1.7\n5 0 obj\n<< /Type /Sig /Name (Kaputt) /ByteRange " + bereich + " /Contents <" + hex82 +
               "> >>\nendobj\n%%EOF\n";
    };
    const std::array<qint64, 4> keine{-1, -1, -1, -1};
    struct Fall {
        QByteArray bereich;
        std::array<qint64, 4> zahlen;
    };
    const QList<Fall> faelle{
        {"[10 20 40 50]", {10, 20, 40, 50}},
        {"[0 20 40 5000]", {0, 20, 40, 5000}},
        {"[0 20 21 3]", {0, 20, 21, 3}},
        {"[0 -20 40 5]", {0, -20, 40, 5}},
        {"[0 60 40 5]", {0, 60, 40, 5}},
        {"[0 20 40]", {0, 20, 40, -1}},
        {"[0 (20) 40 5]", {0, -1, 40, 5}},
        {"[0 20.5 40 5]", {0, -1, 40, 5}},
        {"(0 20 40 5)", keine},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.bereich.toStdString());
        const QList<GefundeneSignatur> s = signatur::signaturenFinden(mitEigenemBereich(f.bereich));
        ASSERT_EQ(s.size(), 1);
        EXPECT_EQ(s[0].bytebereich, f.zahlen);
        EXPECT_FALSE(s[0].luckeIstContents);
        EXPECT_FALSE(s[0].ganzeDatei);
        EXPECT_EQ(s[0].name, "Kaputt");
        EXPECT_EQ(s[0].cms, cms82);
    }
    // Outside any object there is no dictionary to read.
    EXPECT_TRUE(signatur::signaturenFinden(mitBereich("%PDF-1.7\n<< /ByteRange " + platzhalter + " /Contents <" +
                                                      hex82 + "> >>\n"))
                    .isEmpty());

    // Signed, then signed again in an update: two entries in file order;
    // the first no longer reaches the end of the file.
    const QByteArray erste = datei("<< /Name (Eins) /ByteRange " + platzhalter + " /Contents <" + hex82 + "> >>");
    const QByteArray beide = mitBereich(erste + "6 0 obj\n<< /Name (Zwei) /ByteRange " + platzhalter + " /Contents <" +
                                        hex82 + "> >>\nendobj\n");
    const QList<GefundeneSignatur> s = signatur::signaturenFinden(beide);
    ASSERT_EQ(s.size(), 2);
    EXPECT_EQ(s[0].name, "Eins");
    EXPECT_FALSE(s[0].ganzeDatei);
    EXPECT_EQ(s[1].name, "Zwei");
    EXPECT_TRUE(s[1].ganzeDatei);
    EXPECT_EQ(s[0].signierteBytes(beide), beide.first(s[0].bytebereich[1]) + beide.sliced(s[0].bytebereich[2], s[0].bytebereich[3]));
    EXPECT_EQ(s[1].signierteBytes(beide).size(), beide.size() - (s[1].bytebereich[2] - s[1].bytebereich[1]));
}

// Signature dictionaries written as text after the file's last update, in
// comments (5,000 of them, far more than one run checks), in a file whose
// tables hold and in one whose "startxref" they push out of reach: only
// the file's own signature is found, with or without tables.
TEST(SignaturenFinden, NurObjekteSindSignaturen) {
    const QByteArray echt = mitBereich(test::pdfAusObjekten({
        "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R] /SigFlags 3 >> >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Annots [4 0 R] >>",
        "<< /Type /Annot /Subtype /Widget /FT /Sig /T (S) /Rect [0 0 0 0] /P 3 0 R /V 5 0 R >>",
        "<< /Type /Sig /Name (Echt) /ByteRange " + platzhalter + " /Contents <" + hex82 + "> >>",
    }));
    ASSERT_EQ(signatur::signaturenFinden(echt).size(), 1);
    for (const int n : {10, 5000}) {
        SCOPED_TRACE(n);
        QByteArray datei = echt;
        for (int i = 0; i < n; ++i)
            datei += "% " + QByteArray::number(100 + i) + " 0 obj << /Type /Sig /Name (Falsch) /ByteRange [0 10 20 " +
                     QByteArray::number(i) + "] /Contents <" + hex82 + "> >> endobj\n";
        const QList<GefundeneSignatur> s = signatur::signaturenFinden(datei);
        ASSERT_EQ(s.size(), 1);
        EXPECT_EQ(s[0].name, "Echt");
        EXPECT_TRUE(s[0].luckeIstContents);
        EXPECT_EQ(s[0].cms, cms82);
    }
}

TEST(SignaturenFinden, LueckeIstContents) {
    const QByteArray t = "<< /Contents \n<0a1B c2\r\t> /Contents(x) <ab>";
    const qint64 b = t.indexOf("<0a"), c = t.indexOf('>', b) + 1;
    EXPECT_TRUE(signatur::_luckeIstContents(t, b, c));
    EXPECT_FALSE(signatur::_luckeIstContents(t, b + 1, c)) << "must start at <";
    EXPECT_FALSE(signatur::_luckeIstContents(t, b, c - 1)) << "must end after >";
    EXPECT_FALSE(signatur::_luckeIstContents(t, b, t.size() + 1));
    EXPECT_FALSE(signatur::_luckeIstContents(t, t.lastIndexOf("<ab>"), t.size())) << "a string token stands between";
    EXPECT_FALSE(signatur::_luckeIstContents("<< /Contents" + QByteArray(40, ' ') + "<ab>", 52, 56))
        << "the key must stand within the 40 bytes before";
}

// 100,000 /ByteRange entries in three shapes that would each cost a
// multiple of the file's size per entry if every entry read on its own,
// and a file that repeats a key a million times.
TEST(SignaturenFinden, FeindlicheDateienLinearUndBegrenzt) {
    const int n = 100000;
    struct Fall {
        const char* was;
        QByteArray text;
        std::function<bool(const QList<GefundeneSignatur>&)> pruefen;
        qint64 speicherMiB = 256;
    };
    QList<Fall> faelle;

    // One large gap named by every dictionary, which is the first one's
    // /Contents: read once for all of them.
    {
        QByteArray t = "%PDF-1.7\n1 0 obj\n<< /Name (Viele) /Contents <" + QByteArray(4 << 20, 'A') + ">";
        const qint64 b = t.indexOf('<', t.indexOf("/Contents")), c = t.size();
        const QByteArray bereich = " /ByteRange [0 " + QByteArray::number(b) + ' ' + QByteArray::number(c) + " 1]";
        t += bereich + " >>\nendobj\n";
        for (int i = 2; i <= n; ++i)
            t += QByteArray::number(i) + " 0 obj\n<< /Contents <AAAA>" + bereich + " >>\nendobj\n";
        faelle.append({"shared gap", t, [n](const QList<GefundeneSignatur>& s) {
                           return s.size() == n && s.first().luckeIstContents && s.first().cms.size() == (2 << 20) &&
                                  s.first().name == "Viele" && !s.last().luckeIstContents;
                       }});
    }
    // Gaps that overlap, each nearly the whole file.
    {
        QByteArray t = "%PDF-1.7\n1 0 obj\n<< /Contents <" + QByteArray(2 << 20, 'B') + "> >>\nendobj\n";
        const qint64 c = 2 << 20;
        for (int i = 2; i <= n; ++i)
            t += QByteArray::number(i) + " 0 obj\n<< /Contents <BB> /ByteRange [0 " + QByteArray::number(i + 1) + ' ' +
                 QByteArray::number(c) + " 1] >>\nendobj\n";
        faelle.append({"overlapping gaps", t, [n](const QList<GefundeneSignatur>& s) {
                           return s.size() == n - 1 && !s.first().luckeIstContents;
                       }});
    }
    // A million keys with values and one signature: what is kept follows
    // the dictionary, not the keys.
    {
        QByteArray t = "%PDF-1.7\n1 0 obj\n<< /Reason (Eins) /Contents <00> /ByteRange [0 28 32 1] ";
        t.reserve(t.size() + 4 * 1000000 + 32);
        for (int i = 0; i < 1000000; ++i)
            t += "/M()";
        t += " >>\nendobj\n";
        faelle.append({"repeated keys", t,
                       [](const QList<GefundeneSignatur>& s) { return s.size() == 1 && s[0].grund == "Eins"; }, 64});
    }
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.was);
        EXPECT_EQ(test::unterGrenzen([&] { return f.pruefen(signatur::signaturenFinden(f.text)); },
                                     {.cpuSekunden = 10, .speicherMiB = f.speicherMiB}),
                  QString());
    }
}

// What follows a signed revision: a page written again by the engine (its
// reals at float precision) with a new annotation is annotations only; a
// page whose box really moved is content.
TEST(SignaturenFinden, DanachNurAnmerkungenAuchMitRealsInFloatGenauigkeit) {
    const QByteArray signiert = test::pdfAusObjekten({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595.276 841.89] >>",
    });
    GefundeneSignatur s;
    s.bytebereich = {0, 10, 10, signiert.size() - 10};
    const PdfRoh roh(signiert);
    const qint64 notiz = roh.groesse();
    const auto mitSeite = [&](const QByteArray& box) {
        return roh.nachtragen({{3, "<< /Type /Page /Parent 2 0 R /MediaBox " + box + " /Annots [" +
                                       QByteArray::number(notiz) + " 0 R] >>"},
                               {notiz, "<< /Type /Annot /Subtype /Square /Rect [10 10 50 50] /P 3 0 R >>"}});
    };
    EXPECT_EQ(signatur::revisionPruefen(mitSeite("[0 0 595.276001 841.890015]"), s).danach, NachSignatur::nurAnmerkungen);
    EXPECT_EQ(signatur::revisionPruefen(mitSeite("[0 0 600 841.89]"), s).danach, NachSignatur::inhalt);
    EXPECT_EQ(signatur::revisionPruefen(signiert, s).danach, NachSignatur::nichts);
}
