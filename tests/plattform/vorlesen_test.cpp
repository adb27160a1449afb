// Read-aloud: chunking of page texts, the voice table, synthesis through the
// real speech engine (into memory), and the controller's runs.

#include "plattform/vorlesen.h"

#include "gemeinsam/engine_hilfe.h"

#include <QSignalSpy>
#include <gtest/gtest.h>
#include <iostream>

using namespace velmor;

namespace {

// Follows reading aloud from page texts to sound: texts become chunks that remember their page, a
// language code becomes a voice tag, and Vorlesen hands the chunks to a speaker one after another.
// Most tests use a speaker that collects its samples in memory, so they need no sound output and
// can measure durations from the byte count. Runs are asynchronous, so a test waits until aktiv is
// false before it reads the pages, samples or rate of a finished run.
QStringList texte(const QList<VorleseStueck>& s) {
    QStringList t;
    for (const VorleseStueck& x : s)
        t << x.text;
    return t;
}

// Vorlesen takes a factory and makes its speaker itself; this one gives it a speaker that writes
// to memory.
std::unique_ptr<Vorlesen> imSpeicher() {
    return std::make_unique<Vorlesen>(
        [] { return std::make_unique<SystemSprecher>(SystemSprecher::Ausgabe::speicher); });
}

}  // namespace

TEST(Vorlesen, StueckeAusSeitentexten) {
    struct Fall {
        QString seite;
        QStringList erwartet;
    };
    // 149 letters, a full stop and a space are 151 characters. Three of them trimmed make 452, a
    // fourth would make 603 and pass the limit of 600, so six split into three and three.
    const QString satz150 = QString(149, u'a') + QStringLiteral(". ");
    // A blank line becomes a full stop and a space even after an existing full stop, and several
    // in a row count once. A text without a sentence end is cut hard at 600: 250 + 1 + 349
    // characters, not at the space after 250.
    const QList<Fall> faelle = {
        {QStringLiteral("Ver-\nsuch\n\nEnde"), {QStringLiteral("Versuch. Ende")}},
        {QStringLiteral("UKW-\nsender"), {QStringLiteral("UKW- sender")}},
        {QStringLiteral("Ende.\n\nNeu"), {QStringLiteral("Ende.. Neu")}},
        {QStringLiteral("a\r\nb\t c.\n\n\n\nd"), {QStringLiteral("a b c.. d")}},
        {QString(1000, u'x'), {QString(600, u'x'), QString(400, u'x')}},
        {QString(250, u'x') + u' ' + QString(749, u'y'),
         {QString(250, u'x') + u' ' + QString(349, u'y'), QString(400, u'y')}},
        {satz150.repeated(6).trimmed(),
         {satz150.repeated(3).trimmed(), satz150.repeated(3).trimmed()}},
        {QStringLiteral(" \t \n "), {}},
    };
    for (const Fall& f : faelle)
        EXPECT_EQ(texte(vorlesen::vorleseStuecke({f.seite})), f.erwartet) << f.seite.left(40).toStdString();

    // Pages keep their index; chunks never span two pages.
    const QList<VorleseStueck> s =
        vorlesen::vorleseStuecke({QString(), QString(), QString(), QStringLiteral("Vier."), QStringLiteral("Fünf!"),
                                  QStringLiteral("Sechs?"), QString()});
    // Pages count from 0, and the empty ones give no chunk but still count, so "Vier." is on page
    // 3.
    EXPECT_EQ(s, (QList<VorleseStueck>{{3, QStringLiteral("Vier.")}, {4, QStringLiteral("Fünf!")},
                                       {5, QStringLiteral("Sechs?")}}));
}

TEST(Vorlesen, StimmeFuerSprache) {
    // A code without an entry of its own, such as nl, comes back unchanged.
    const QList<std::pair<QString, QString>> tabelle = {{"de", "de-DE"}, {"en", "en-US"}, {"es", "es-ES"},
                                                        {"fr", "fr-FR"}, {"it", "it-IT"}, {"pt", "pt-BR"},
                                                        {"tr", "tr-TR"}, {"nl", "nl"}};
    for (const auto& [code, tag] : tabelle)
        EXPECT_EQ(vorlesen::stimmeFuer(code), tag);
}

TEST(Vorlesen, JedeStimmeSprichtUndTempoZweiDauertHalbSoLang) {
    const int rate = vorlesen::abtastrate();
    // The checks below are measured against this rate and would mean nothing at 0.
    ASSERT_GT(rate, 0) << "the speech engine starts";
    for (const QString& tag : {"de-DE", "en-US", "es-ES", "fr-FR", "it-IT", "pt-BR", "tr-TR"}) {
        EXPECT_TRUE(vorlesen::stimmeVorhanden(tag)) << tag.toStdString();
        const QByteArray pcm = vorlesen::synthetisieren(QStringLiteral("Eins zwei drei."), tag, 175).result();
        // A sample takes two bytes, so rate * 2 bytes are one second; at a rate of 22050 the bound
        // is 11025 bytes.
        EXPECT_GT(pcm.size(), rate * 2 / 4) << tag.toStdString() << ": at least a quarter second";
        const QByteArray wav = vorlesen::alsWav(pcm, rate);
        EXPECT_TRUE(wav.startsWith("RIFF") && wav.mid(8, 8) == "WAVEfmt ");
        // The WAV header takes 44 bytes, and the samples follow it unchanged.
        EXPECT_EQ(wav.size(), pcm.size() + 44);
    }
    // The speaker sets normal × tempo within the engine's range.
    SystemSprecher s(SystemSprecher::Ausgabe::speicher);
    const QString text = QStringLiteral("Der Text ist lang genug, dass das Tempo an der Dauer zu messen ist. "
                                        "Ein zweiter Satz folgt, damit Pausen wenig ausmachen.");
    s.einstellen(QStringLiteral("de-DE"), 1, 1);
    EXPECT_EQ(s.rate(), 175);
    // The capture starts the speaking once, when the lambda is made; the wait then only polls the
    // future.
    ASSERT_TRUE(test::warteBis([&, f = s.sprechen(text)] { return f.isFinished(); }));
    const qsizetype normal = s.gesprochen().size();
    s.einstellen(QStringLiteral("de-DE"), 1, 2);
    EXPECT_EQ(s.rate(), 350);
    ASSERT_TRUE(test::warteBis([&, f = s.sprechen(text)] { return f.isFinished(); }));
    // The memory keeps growing over both readings, so the first one's size is subtracted to get
    // the second's.
    const double verhaeltnis = double(s.gesprochen().size() - normal) / normal;
    std::cout << "[ figure ] tempo 1: " << normal / 2 / double(rate) << " s, tempo 2: " << verhaeltnis << " of it\n";
    EXPECT_NEAR(verhaeltnis, 0.5, 0.5 * 0.15);
    s.einstellen(QStringLiteral("de-DE"), 1, 0.1);
    // 175 × 0.1 is 17.5 and is raised to 80; below, 175 × 9 is 1575 and is lowered to 450.
    EXPECT_EQ(s.rate(), 80);
    s.einstellen(QStringLiteral("xx-YY"), 1, 9);
    EXPECT_EQ(s.rate(), 450);
    EXPECT_EQ(s.stimme(), "de-DE") << "an unknown language keeps the voice";
}

TEST(Vorlesen, LaufFolgtDenSeitenUndEndet) {
    auto v = imSpeicher();
    QList<int> seiten;
    // Set before the start, so that the first page is reported too.
    v->seitenRueckruf = [&](int s) { seiten << s; };
    const QList<VorleseStueck> stuecke = {{3, "Vier."}, {4, "Fünf."}, {5, "Sechs."}};
    v->starten(stuecke, QStringLiteral("de-DE"));
    EXPECT_TRUE(v->aktiv());
    EXPECT_EQ(v->seite(), 3);
    ASSERT_TRUE(test::warteBis([&] { return !v->aktiv(); }));
    EXPECT_EQ(seiten, (QList<int>{3, 4, 5}));
    EXPECT_GT(v->sprecher().gesprochen().size(), 0);
    EXPECT_EQ(v->seite(), std::nullopt);

    // Forward on the last chunk speaks it again, back on the first too;
    // tempo changed while paused is only stored.
    v->starten(stuecke, QStringLiteral("de-DE"));
    // Paused before any event is served, so the reading is still on the first chunk and the jumps
    // below have a fixed origin.
    v->pauseUmschalten();
    EXPECT_TRUE(v->pausiert());
    v->springen(-1);
    EXPECT_EQ(v->index(), 0);
    // 0 + 5 lies past the end and stops at the last index, 2.
    v->springen(5);
    EXPECT_EQ(v->index(), 2);
    EXPECT_EQ(seiten.last(), 5) << "paused, the view still follows the jump";
    v->einstellen(2.0);
    EXPECT_TRUE(v->pausiert());
    EXPECT_EQ(v->tempo(), 2.0);
    v->einstellen(9, -1);
    EXPECT_EQ(v->tempo(), 2.0);
    // A volume below the range is raised to 0.
    EXPECT_EQ(v->lautstaerke(), 0.0);
    v->pauseUmschalten();
    EXPECT_FALSE(v->pausiert());
    ASSERT_TRUE(test::warteBis([&] { return !v->aktiv(); }));
    // 175 × 2.0.
    EXPECT_EQ(v->sprecher().rate(), 350) << "the resumed reading used the stored tempo";

    // Stopping is at once.
    v->starten(stuecke, QStringLiteral("de-DE"));
    v->stoppen();
    EXPECT_FALSE(v->aktiv());
    EXPECT_TRUE(v->stuecke().isEmpty());
    v->starten({}, QStringLiteral("de-DE"));
    EXPECT_FALSE(v->aktiv()) << "nothing to read leaves it stopped";
}

// Without any sound output the reading ends, and says why once.
TEST(Vorlesen, OhneTonausgabeEndetMitGrund) {
    // Points PulseAudio clients at a socket that does not exist. It is set before Vorlesen is
    // made, so that no connection can come first.
    qputenv("PULSE_SERVER", "unix:/nonexistent/velmor-test");
    Vorlesen v;
    QSignalSpy fehler(&v, &Vorlesen::fehler);
    // Two chunks, so that a failure reported for each of them would show as two signals instead of
    // one.
    v.starten({{0, "Eins."}, {0, "Zwei."}}, QStringLiteral("de-DE"));
    ASSERT_TRUE(test::warteBis([&] { return !v.aktiv(); }));
    ASSERT_EQ(fehler.size(), 1);
    EXPECT_FALSE(fehler[0][0].toString().isEmpty());
}
