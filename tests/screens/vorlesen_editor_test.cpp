// Reading aloud from the editor, heard on a private sound server with a
// null sink: the main menu starts it, the bar names the page, its stop
// button ends it at once; and the text-selection menu's entry.

#include "plattform/ansicht_steuerung.h"
#include "gemeinsam/frist.h"
#include "plattform/ton_geraet.h"
#include "plattform/vorlesen.h"
#include "screens/editor/vorlesen.h"
#include "screens/editor/menue.h"
#include "screens/pdf_editor.h"

#include "gemeinsam/editor_hilfe.h"
#include "gemeinsam/testhilfe.h"

#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace velmor;

namespace {

// A sound server of the test's own on a socket in a private folder; ended
// by its process on every path.
class Tonserver {
public:
    bool starten() {
        const QString programm = QStandardPaths::findExecutable(QStringLiteral("pulseaudio"));
        if (programm.isEmpty() || !_ordner.isValid())
            return false;
        const QString sockel = _ordner.filePath(QStringLiteral("pulse.sock"));
        QFile konfig(_ordner.filePath(QStringLiteral("server.pa")));
        if (!konfig.open(QIODevice::WriteOnly))
            return false;
        konfig.write("load-module module-null-sink sink_name=stumm\nset-default-sink stumm\n"
                     "load-module module-native-protocol-unix auth-anonymous=1 socket=" +
                     QFile::encodeName(sockel) + "\n");
        konfig.close();
        QProcessEnvironment umgebung = QProcessEnvironment::systemEnvironment();
        umgebung.insert(QStringLiteral("HOME"), _ordner.path());
        umgebung.insert(QStringLiteral("XDG_RUNTIME_DIR"), _ordner.path());
        _prozess.setProcessEnvironment(umgebung);
        _prozess.setProcessChannelMode(QProcess::MergedChannels);
        _prozess.start(programm, {QStringLiteral("-n"), QStringLiteral("--daemonize=no"),
                                  QStringLiteral("--exit-idle-time=-1"), QStringLiteral("--disable-shm=yes"),
                                  QStringLiteral("--use-pid-file=no"), QStringLiteral("-F"), konfig.fileName()});
        if (!_prozess.waitForStarted(test::haengtNachMs))
            return false;
        QDeadlineTimer frist(test::haengtNachMs);
        while (!QFile::exists(sockel) && !frist.hasExpired() && _prozess.state() == QProcess::Running)
            QTest::qWait(20);
        if (!QFile::exists(sockel))
            return false;
        qputenv("PULSE_SERVER", "unix:" + QFile::encodeName(sockel));
        return true;
    }
    // Ends the server; its clients learn it as a sound server gone away.
    void beenden() {
        if (_prozess.state() != QProcess::NotRunning) {
            _prozess.kill();
            _prozess.waitForFinished(test::haengtNachMs);
        }
    }
    ~Tonserver() { beenden(); }

private:
    QTemporaryDir _ordner;
    QProcess _prozess;
};

class VorlesenEditorTest : public test::EditorTest {};

}  // namespace

TEST_F(VorlesenEditorTest, UeberMenueLeisteUndEnde) {
    Tonserver server;
    if (!server.starten())
        GTEST_SKIP() << "no private sound server";
    oeffnenUndZeigen(test::pdfMitSeiten({QStringLiteral("Dies ist die erste Seite. Sie hat zwei Saetze."),
                                         QStringLiteral("Zweite Seite.")}),
                     QStringLiteral("vorlesen.pdf"),
                     test::EditorFenster{.bereit = [this] { return editor->viewer().istBereit(); }});
    auto* leiste = test::element(editor.get(), QStringLiteral("vorlese_leiste"));
    ASSERT_TRUE(leiste);
    EXPECT_FALSE(leiste->isVisible()) << "no room taken while nothing is read";

    Vorlesen& v = editor->vorlesen().vorlesen();
    QStringList seiten;
    QObject::connect(&v, &Vorlesen::geaendert, [&] {
        if (leiste->isVisible())
            seiten << test::element<QLabel>(leiste, QStringLiteral("vorlesen_seite"))->text();
    });
    QStringList fehler;
    QObject::connect(&v, &Vorlesen::fehler, [&](const QString& g) { fehler << g; });
    menueWaehlen(QStringLiteral("vorlesen_seite"));
    ASSERT_TRUE(test::warteBis([&] { return v.aktiv() || !fehler.isEmpty(); }));
    ASSERT_TRUE(fehler.isEmpty()) << fehler.join(u' ').toStdString();
    EXPECT_TRUE(leiste->isVisible());
    EXPECT_EQ(test::element<QLabel>(leiste, QStringLiteral("vorlesen_seite"))->text(), "Seite 1");
    EXPECT_EQ(v.stuecke().size(), 1) << "only the current page";
    const auto befehl = [&](const QString& id) {
        for (const Befehl& b : editor->menue().befehle())
            if (b.id == id)
                return b.aktiv;
        return false;
    };
    EXPECT_TRUE(befehl(QStringLiteral("vorlesen_ende"))) << "the menu offers to stop";

    // Heard for a while, then stopped at once from the bar.
    QTest::qWait(300);
    EXPECT_TRUE(v.aktiv()) << "the page takes seconds to say";
    QTest::mouseClick(test::element<QToolButton>(leiste, QStringLiteral("vorlesen_ende")), Qt::LeftButton);
    EXPECT_FALSE(v.aktiv());
    EXPECT_FALSE(leiste->isVisible());
    EXPECT_TRUE(fehler.isEmpty());
    EXPECT_TRUE(seiten.contains(QStringLiteral("Seite 1")));
    EXPECT_FALSE(befehl(QStringLiteral("vorlesen_ende")));

    // From here to the end: both pages; the main menu's stop ends it.
    menueWaehlen(QStringLiteral("vorlesen_ab_hier"));
    ASSERT_TRUE(test::warteBis([&] { return v.aktiv(); }));
    EXPECT_EQ(v.stuecke().size(), 2);
    menueWaehlen(QStringLiteral("vorlesen_ende"));
    EXPECT_FALSE(v.aktiv());

    // An editor that ends while it reads stops the voice with it.
    editor->vorlesen()._vorlesenStarten(QStringLiteral("seite"));
    ASSERT_TRUE(test::warteBis([&] { return v.aktiv(); }));
    editor.reset();
    test::ereignisseAbarbeiten();
}

// The sound server goes between two readings: the second one ends with the
// reason, once, and so does a sound comment played after it; nothing of a
// sink the refusal let go is touched again.
TEST(VorlesenTonserver, ServerGehtZwischenZweiLesungen) {
    Tonserver server;
    if (!server.starten())
        GTEST_SKIP() << "no private sound server";
    Vorlesen v;
    QSignalSpy fehler(&v, &Vorlesen::fehler);
    v.starten({{0, QStringLiteral("Eins.")}}, QStringLiteral("de-DE"));
    ASSERT_TRUE(test::warteBis([&] { return !v.aktiv(); }));
    // The sound library of the process may still speak to a server of an
    // earlier test: this reading is heard or told, either way it ends.
    const qsizetype vorher = fehler.size();

    server.beenden();
    v.starten({{0, QStringLiteral("Zwei.")}, {0, QStringLiteral("Drei.")}}, QStringLiteral("de-DE"));
    ASSERT_TRUE(test::warteBis([&] { return !v.aktiv(); }));
    ASSERT_EQ(fehler.size(), vorher + 1) << "told once";
    EXPECT_FALSE(fehler.last()[0].toString().isEmpty());

    TonGeraet geraet;
    const TonPcm stille{.rate = 16000, .kanaele = 1, .bits = 16, .daten = QByteArray(3200, '\0')};
    EXPECT_THROW(geraet.abspielen(stille), ZustandsFehler);
    EXPECT_FALSE(geraet.spielt());
    test::ereignisseAbarbeiten();
}
