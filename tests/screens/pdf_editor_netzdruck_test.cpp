// The editor's network print command from the main menu: the job of the
// dialog (played by the test) sent to a printer on the loopback that
// answers IPP, its progress, outcome and failures in the message bar, and the
// copy of the document closed on every path.

#include "data/dokument/pdf_bearbeitung.h"
#include "gemeinsam/ansicht_hilfe.h"
#include "gemeinsam/editor_hilfe.h"
#include "gemeinsam/engine_hilfe.h"
#include "gemeinsam/http_antwortgeber.h"
#include "gemeinsam/ipp_bauen.h"
#include "gemeinsam/pdf_bauen.h"
#include "gemeinsam/testhilfe.h"
#include "screens/editor/dienste.h"
#include "plattform/ansicht_steuerung.h"
#include "screens/pdf_editor.h"

#include <QTcpServer>

using namespace velmor;

namespace {

class NetzdruckBefehlTest : public test::EditorTest {
protected:
    void SetUp() override {
        test::EditorTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(oeffnenUndZeigen(test::pdfMitSeiten({"eins", "zwei"}), QStringLiteral("Bericht.pdf"),
                                                 {.bereit = [this] { return editor->viewer().istBereit(); }}));
        drucker.antworten = [this](const QByteArray& anfrage) {
            anfragen << anfrage;
            // What the message bar says while the printer receives a job.
            beimSenden << meldung();
            return std::pair{200, test::ippAntwort(0, "\x01\x03")};
        };
        pdfEditorDienste().netzDruckDialog = [this](QWidget*, int seite, int anzahl) {
            gefragt << std::pair{seite, anzahl};
            return QtFuture::makeReadyFuture(antwort);
        };
    }
    NetzDruckAuftrag auftrag(QStringList formate, int port = 0) const {
        const NetzDrucker d =
            NetzDrucker::ausAdresse(QStringLiteral("127.0.0.1:%1").arg(port ? port : drucker.port()));
        return {d.mit(std::nullopt, formate, std::nullopt, QStringLiteral("Büro")), {1, 0}, 1, false};
    }
    // Runs the command from the menu until the editor is idle again; no
    // document it opened stays open.
    void drucken() {
        editor->kontext()._meldung(QString());
        const qsizetype vorher = gefragt.size();
        test::nichtsBleibtOffen([&] {
            ASSERT_NO_FATAL_FAILURE(menueWaehlen("netzdrucken"));
            ASSERT_TRUE(test::warteBis([&] {
                return gefragt.size() > vorher && !editor->beschaeftigt() && (!antwort || !meldung().isEmpty());
            }));
        });
    }

    test::HttpAntwortgeber drucker;
    QList<QByteArray> anfragen;
    QStringList beimSenden;
    QList<std::pair<int, int>> gefragt;
    std::optional<NetzDruckAuftrag> antwort;
};

}  // namespace

TEST_F(NetzdruckBefehlTest, AuftraegeUndFehlerInDerMeldungsleiste) {
    antwort = auftrag({"application/pdf"});
    drucken();
    EXPECT_EQ(gefragt.last(), (std::pair{0, 2}));
    EXPECT_EQ(meldung(), "2 Seiten an „Büro“ gegeben");
    EXPECT_EQ(beimSenden, QStringList{"Sende an „Büro“ …"}) << "one PDF job: no page count";
    ASSERT_EQ(anfragen.size(), 1);
    EXPECT_EQ(test::seitenTexte(anfragen[0].mid(anfragen[0].indexOf("%PDF"))), (QStringList{"zwei", "eins"}));

    struct Fall {
        QStringList formate;
        bool ohneDrucker;
        const char* meldung;
        QStringList beimSenden;
    };
    for (const Fall& f :
         {Fall{{"image/jpeg"}, false, "2 Seiten an „Büro“ gegeben",
               {"Drucke Seite 1 von 2 …", "Drucke Seite 2 von 2 …"}},
          Fall{{"image/png"}, false,
               "Drucken nicht möglich: Der Drucker nimmt weder PDF noch JPEG an. Bitte im System einrichten.", {}},
          Fall{{}, true, "Drucken nicht möglich: Keine Verbindung zu 127.0.0.1", {}}}) {
        SCOPED_TRACE(f.meldung);
        anfragen.clear();
        beimSenden.clear();
        int port = 0;
        if (f.ohneDrucker) {
            QTcpServer frei;
            frei.listen(QHostAddress::LocalHost);
            port = frei.serverPort();
        }
        antwort = auftrag(f.formate, port);
        drucken();
        EXPECT_EQ(meldung(), QString::fromUtf8(f.meldung));
        EXPECT_EQ(beimSenden, f.beimSenden);
    }

    // Cancelled: nothing sent, nothing said.
    antwort.reset();
    anfragen.clear();
    drucken();
    EXPECT_EQ(meldung(), QString());
    EXPECT_TRUE(anfragen.isEmpty());

    // Forbidden by the document's permissions: refused before the dialog.
    editorAbbauen();
    const auto geschuetzt = test::verschluesselt(test::pdfMitSeiten({"x"}), "", "eigner", {"--print=none"});
    ASSERT_TRUE(geschuetzt);
    oeffnen(*geschuetzt, "Gesperrt.pdf");
    ASSERT_NO_FATAL_FAILURE(editorZeigen(std::nullopt));
    const qsizetype vorher = gefragt.size();
    ASSERT_NO_FATAL_FAILURE(menueWaehlen("netzdrucken"));
    EXPECT_EQ(meldung(), "Die Berechtigungen dieses PDFs erlauben kein Drucken");
    EXPECT_EQ(gefragt.size(), vorher);
}
