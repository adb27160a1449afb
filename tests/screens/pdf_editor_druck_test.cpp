// The editor's print command, chosen from the main menu and with Ctrl+P: an
// unprotected copy for the dialog, the job printed under the busy rule with
// its messages, the copy closed on every path, and the refusals.

#include "data/dokument/pdf_bearbeitung.h"
#include "data/drucken/drucken.h"
#include "gemeinsam/ansicht_hilfe.h"
#include "gemeinsam/editor_hilfe.h"
#include "gemeinsam/engine_hilfe.h"
#include "gemeinsam/testhilfe.h"
#include "kern/fehler.h"
#include "plattform/ansicht_dokument.h"
#include "plattform/ansicht_steuerung.h"
#include "plattform/engine_arbeiter.h"
#include "plattform/kanal.h"
#include "screens/editor/dienste.h"
#include "screens/pdf_editor.h"
#include "screens/pdf_editor_anschluss.h"

#include <QAction>
#include <QMenu>
#include <QPromise>
#include <QTest>
#include <QToolButton>

using namespace velmor;

namespace {

class DruckBefehlTest : public test::EditorTest {
protected:
    void SetUp() override {
        test::EditorTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(oeffnenUndZeigen(test::pdfMitSeiten({"eins", "zwei"}), QStringLiteral("Bericht.pdf"),
                                                 {.bereit = [this] { return editor->viewer().istBereit(); }}));
        diensteSetzen();
    }
    // The dialog and the printer, played by the test.
    void diensteSetzen() {
        pdfEditorDienste().druckDialog = [this](QWidget*, int seite, std::shared_ptr<AnsichtDokument> kopie) {
            kopien << kopie;
            seiten << seite;
            return QtFuture::makeReadyFuture(antwort);
        };
        pdfEditorDienste().drucken = [this](std::shared_ptr<AnsichtDokument> kopie, const DruckAuftrag&,
                                            DruckFortschritt fortschritt, const QString& titel) -> QFuture<int> {
            titel_ = titel;
            EXPECT_FALSE(kopie->istGeschlossen());
            if (fortschritt && blaetter > 0)
                fortschritt(1, blaetter);
            if (fehler)
                return QtFuture::makeExceptionalFuture<int>(std::make_exception_ptr(DruckFehler(*fehler)));
            return QtFuture::makeReadyFuture(blaetter);
        };
    }
    // Waits until the command has ended: the copy closed, the editor idle.
    bool fertig() {
        return test::warteBis([&] {
            return !kopien.isEmpty() && kopien.last()->istGeschlossen() && !editor->beschaeftigt();
        });
    }

    QList<std::shared_ptr<AnsichtDokument>> kopien;
    QList<int> seiten;
    std::optional<DruckAuftrag> antwort = DruckAuftrag{.drucker = "Büro", .seiten = {0, 1}};
    int blaetter = 2;
    std::optional<QString> fehler;
    QString titel_;
};

// The engine documents open right now, the editor's own included.
int offeneEngineDokumente() {
    const qint64 grenze = test::naechsterHandle();
    int anzahl = 0;
    for (qint64 h = 1; h < grenze; ++h)
        if (EngineArbeiter::instanz().istOffen(h))
            ++anzahl;
    return anzahl;
}

}  // namespace

TEST_F(DruckBefehlTest, AusDemMenueMitMeldungenUndGeschlossenerKopie) {
    ASSERT_NO_FATAL_FAILURE(menueWaehlen("drucken"));
    ASSERT_TRUE(fertig());
    EXPECT_TRUE(kopien[0]->quellName().startsWith("druck:"));
    EXPECT_EQ(kopien[0]->seitenAnzahl(), 2);
    EXPECT_EQ(seiten, QList<int>{0});
    EXPECT_EQ(titel_, "Bericht.pdf");
    EXPECT_EQ(meldung(), "2 Blätter an „Büro“ gegeben");

    // One sheet, none (the host started no job), a refusal of the printer,
    // a cancelled dialog: each message as said, the copy closed each time.
    struct Fall {
        int blaetter;
        std::optional<QString> fehler;
        bool abbrechen;
        const char* meldung;
    };
    for (const Fall& f : {Fall{1, {}, false, "1 Blatt an „Büro“ gegeben"}, Fall{0, {}, false, ""},
                          Fall{1, QStringLiteral("Drucker hat die Seite abgelehnt"), false,
                               "Drucken nicht möglich: Drucker hat die Seite abgelehnt"},
                          Fall{1, {}, true, ""}}) {
        SCOPED_TRACE(f.meldung);
        blaetter = f.blaetter;
        fehler = f.fehler;
        antwort = f.abbrechen ? std::nullopt : std::optional(DruckAuftrag{.drucker = "Büro", .seiten = {0}});
        editor->kontext()._meldung(QString());
        const qsizetype vorher = kopien.size();
        editor->kontext()._drucken();
        ASSERT_TRUE(test::warteBis([&] { return kopien.size() == vorher + 1; }));
        ASSERT_TRUE(fertig());
        EXPECT_EQ(meldung(), QString::fromUtf8(f.meldung));
    }
}

TEST_F(DruckBefehlTest, TastenplatzUndVerweigerteRechte) {
    // The slot the workspace's keyboard table calls for Ctrl+P.
    editorAbbauen();
    std::optional<EditorAktionen> aktionen;
    PdfEditorAnschluss anschluss;
    anschluss.aktionenMelden = [&](std::optional<EditorAktionen> a) {
        if (a)
            aktionen = a;
    };
    oeffnen(test::pdfMitSeiten({"eins"}), "Bericht.pdf");
    ASSERT_NO_FATAL_FAILURE(editorZeigen(std::nullopt, {}, anschluss));
    diensteSetzen();
    ASSERT_TRUE(test::warteBis([&] { return aktionen && aktionen->drucken; }));
    aktionen->drucken();
    ASSERT_TRUE(fertig());
    EXPECT_EQ(kopien.size(), 1);

    // A document whose permissions forbid printing is refused before
    // anything is written.
    editorAbbauen();
    const auto geschuetzt = test::verschluesselt(test::pdfMitSeiten({"x"}), "", "eigner", {"--print=none"});
    ASSERT_TRUE(geschuetzt);
    oeffnen(*geschuetzt, "Gesperrt.pdf");
    ASSERT_NO_FATAL_FAILURE(editorZeigen(std::nullopt));
    diensteSetzen();
    editor->kontext()._drucken();
    EXPECT_EQ(meldung(), "Die Berechtigungen dieses PDFs erlauben kein Drucken");
    EXPECT_EQ(kopien.size(), 1);
}

// The system's own printing over the host's channel, the host played by the
// test: one sheet per page reaches it; a cancelled dialog sends nothing and
// leaves no engine document open; a busy editor does not start at all.
TEST_F(DruckBefehlTest, UeberDenDruckkanalEinBlattJeSeite) {
    KanalBote bote;
    MethodChannel host{&bote, KanalBote::Seite::host, Drucker::kanalName};
    QStringList methoden;
    host.setzeHandler([&](const MethodenAufruf& a, const KanalRueckgabe& r) {
        methoden << a.methode;
        if (a.methode == u"beginnen")
            r.erfolg(KanalWert::Karte{
                {"breite", qint32(200)}, {"hoehe", qint32(100)}, {"dpiX", qint32(72)}, {"dpiY", qint32(72)}});
        else
            r.erfolg();
    });
    Drucker::verbinden(&bote);
    struct Trennen {
        ~Trennen() { Drucker::verbinden(nullptr); }
    } trennen;
    pdfEditorDienste().drucken = PdfEditorDienste::standard().drucken;
    const int vorher = offeneEngineDokumente();

    // While another command runs, printing does nothing and says nothing.
    QPromise<void> lang;
    lang.start();
    const QFuture<bool> belegt = editor->kontext()._ausfuehren([&] { return lang.future(); });
    ASSERT_TRUE(editor->beschaeftigt());
    editor->kontext()._meldung(QStringLiteral("läuft"));
    editor->kontext()._drucken();
    EXPECT_TRUE(kopien.isEmpty());
    EXPECT_EQ(meldung(), "läuft");
    lang.finish();
    test::warteAuf(belegt);
    editor->kontext()._meldung(QString());

    antwort = std::nullopt;
    editor->kontext()._drucken();
    ASSERT_TRUE(fertig());
    EXPECT_TRUE(methoden.isEmpty());
    EXPECT_EQ(meldung(), "");
    EXPECT_EQ(offeneEngineDokumente(), vorher);

    antwort = DruckAuftrag{.drucker = "Büro", .seiten = {0, 1}};
    editor->kontext()._drucken();
    ASSERT_TRUE(test::warteBis([&] { return kopien.size() == 2; }));
    ASSERT_TRUE(fertig());
    EXPECT_EQ(methoden.join(u' '), "beginnen blatt blatt beenden");
    EXPECT_EQ(meldung(), "2 Blätter an „Büro“ gegeben");
    EXPECT_EQ(offeneEngineDokumente(), vorher);
}
