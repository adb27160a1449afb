// The main menu: which commands exist, are enabled and carry a check mark
// in each state of the editor, the groups they land in, and the menu and
// command search driven from the editor.

#include "data/dokument/dokument_laden.h"
#include "data/dokument/pdf_bearbeitung.h"
#include "gemeinsam/ansicht_hilfe.h"
#include "gemeinsam/bildschirm_hilfe.h"
#include "gemeinsam/pdf_bauen.h"
#include "gemeinsam/testhilfe.h"
#include "l10n/sprache.h"
#include "widgets/hauptmenue.h"
#include "screens/editor/menue.h"
#include "screens/pdf_editor.h"

#include <QAction>
#include <QDialog>
#include <QLineEdit>
#include <QMenu>
#include <QPromise>
#include <QSet>
#include <QTest>
#include <QToolButton>

using namespace velmor;

namespace {

// The expected commands of the reading view in menu order. Its positions double as indexes into
// Menue::befehle, as in m.befehle[lesenIds.indexOf(id)], so a command added to the menu has to be
// entered here at the same place. Commands that depend on the state, such as mail_alle, are not
// part of it.
const QStringList lesenIds{"speichern_unter",      "drucken",            "netzdrucken",        "mail",
                           "pdfa",                 "platzbedarf",        "optimieren",
                           "anhaenge",             "eigenschaften",      "bereich_loeschen",
                           "bereich_drehen",       "auswaehlen",         "zuschneiden",
                           "groesse",              "normalisieren",      "aufteilen",
                           "seiten_ausschneiden",  "seiten_kopieren",    "seiten_einfuegen_ablage", "einfuegen",
                           "ersetzen",             "teilen",             "leer",               "als_bild",           "beschriftung",
                           "leere_loeschen",       "doppelte_seiten",    "pro_blatt",          "gerade",
                           "scans_aufbereiten",
                           "kopf",                 "wasserzeichen",      "hintergrund",        "ueberlagern",
                           "code",                 "graustufen",         "einfaerben",         "schriften",
                           "text_ersetzen",        "tabelle",            "objekte",            "ebene_neu",
                           "webadressen",
                           "kommentar_vor",        "kommentar_zurueck",
                           "kommentare_aus",       "xfdf_import",        "xfdf_export",        "fdf_export",
                           "begriffe",           "abflachen",          "kommentare_loeschen",
                           "formular_erkennen",    "formular_tabs",
                           "formular_rechenfolge", "formular_zuruecksetzen", "formular_exportieren",
                           "formular_mail",        "formular_importieren", "formular_csv",
                           "schwaerzen",           "muster_schwaerzen",  "bereinigen",
                           "kennwort",             "signieren",          "signaturen",
                           "word",                 "excel",              "powerpoint",         "text_export",
                           "bilder",
                           "schnappschuss",        "ocr",                "vergleichen",        "barriere",
                           "woerter",              "ansicht_zurueck",
                           "ansicht_vor",          "erste_seite",        "letzte_seite",
                           "zoom_echt",            "zoom_breite",        "zoom_seite",
                           "lesemodus",            "ansicht_rechts",     "ansicht_links",
                           "duenne_linien",        "transparenzgitter",  "vorlesen_seite",
                           "vorlesen_ab_hier",     "vorlesen_ende",      "geteilt",
                           "uebergaenge",          "hilfslinien",        "praesentation",
                           "einstellungen"};

// Plays the editor's side of the menu: for each id the menu asks about, it hands out an action, or
// an empty function for the ids in ohne, which stands for a command the editor lacks. A run action
// appends its id to lauf. That list is held by pointer, so it must outlive the built menu.
hauptmenue::Aktionen alle(QStringList* lauf = nullptr, QStringList ohne = {}) {
    return [lauf, ohne](const QString& id) -> std::function<void()> {
        if (ohne.contains(id))
            return {};
        return [lauf, id] {
            if (lauf)
                *lauf << id;
        };
    };
}

// id → (enabled, checked) of every command, in menu order.
QList<std::tuple<QString, bool, bool>> tabelle(const hauptmenue::Menue& m) {
    // Check marks sit on the group entries, not on the commands, and an entry names its command by
    // index. The marked indexes are therefore collected first and matched by position below.
    // Entries without a command are skipped, and a command outside the groups counts as unmarked.
    QSet<int> haken;
    for (const auto& g : m.gruppen)
        for (const auto& e : g.eintraege)
            if (e.befehl && e.haken)
                haken << *e.befehl;
    QList<std::tuple<QString, bool, bool>> t;
    for (int i = 0; i < m.befehle.size(); ++i)
        t.append({m.befehle[i].id, m.befehle[i].aktiv, haken.contains(i)});
    return t;
}

// Keeps order and repeats, because the comparisons with the expected lists test the order of the
// menu as well as its content.
QStringList ids(const QList<Befehl>& liste) {
    QStringList r;
    for (const Befehl& b : liste)
        r << b.id;
    return r;
}

}  // namespace

// Takes a single state through several stages and builds the menu anew after each change. Fields
// set in one stage stay set in the next unless they are put back, so the order of the stages
// matters.
TEST(Hauptmenue, BefehleJeZustand) {
    test::einstellungenZuruecksetzen();
    // Reading view at the start of a three-step history, flags on.
    hauptmenue::Zustand z;
    z.verlaufLaenge = 3;
    z.lesemodus = true;
    z.geteilt = true;
    hauptmenue::Menue m = hauptmenue::bauen(z, alle());
    EXPECT_EQ(ids(m.befehle), lesenIds);
    // A set drops repeats, so equal sizes mean unique ids. The lookups by indexOf rely on that,
    // since they would find only the first of two equal ones.
    EXPECT_EQ(QSet<QString>(lesenIds.cbegin(), lesenIds.cend()).size(), lesenIds.size()) << "no key twice";
    for (const auto& [id, aktiv, haken] : tabelle(m)) {
        // At the first of three views there is nothing to go back to but two views to go forward
        // to, so of the two history commands just the backward one is disabled.
        EXPECT_EQ(aktiv, id != "ansicht_zurueck" && id != "vorlesen_ende") << id.toStdString();
        EXPECT_EQ(haken, id == "lesemodus" || id == "geteilt") << id.toStdString();
        // The commands without a second line. The comparison works in both directions: a listed
        // command that gains a line fails, and so does an unlisted one that loses its line.
        const QStringList ohneZeile{"speichern_unter", "drucken", "netzdrucken", "anhaenge",    "auswaehlen",   "zuschneiden",  "code",
                                    "groesse",         "ansicht_zurueck", "ansicht_vor", "erste_seite",
                                    "letzte_seite",    "zoom_echt",   "zoom_breite",  "zoom_seite",
                                    "ansicht_links",   "geteilt",     "uebergaenge",  "einstellungen",
                                    "formular_tabs",   "formular_zuruecksetzen", "formular_exportieren",
                                    "formular_importieren", "formular_csv", "praesentation",
                                    "kommentar_vor",   "kommentar_zurueck", "xfdf_import", "xfdf_export", "fdf_export",
                                    "vorlesen_seite",  "vorlesen_ab_hier", "vorlesen_ende",
                                    "kopf",            "wasserzeichen", "hintergrund", "graustufen", "ebene_neu",
                                    "bereinigen", "signaturen",
                                    "seiten_ausschneiden", "seiten_kopieren", "seiten_einfuegen_ablage", "einfuegen",
                                    "ersetzen", "leer",
                                    "mail", "optimieren", "eigenschaften", "teilen", "gerade", "signieren",
                                    "word", "text_export", "bilder", "vergleichen", "barriere"};
        EXPECT_EQ(m.befehle[lesenIds.indexOf(id)].hinweis.has_value(), !ohneZeile.contains(id)) << id.toStdString();
    }
    QStringList gruppen;
    for (const auto& g : m.gruppen)
        gruppen << g.id;
    // These are the ids of the groups, in order; the commands below carry the displayed name
    // instead, such as "Formular" for "formular".
    EXPECT_EQ(gruppen,
              (QStringList{"datei", "seiten", "gestalten", "kommentare", "formular", "schuetzen", "exportieren",
                           "werkzeuge", "ansicht"}));
    EXPECT_EQ(m.befehle[lesenIds.indexOf("formular_csv")].gruppe, "Formular");
    // A count of zero is still spelled out, so the line does not disappear when nothing is marked.
    EXPECT_EQ(m.befehle[lesenIds.indexOf("schwaerzen")].hinweis, QString("0 vorgemerkt"));
    EXPECT_EQ(m.befehle.first().gruppe, "Datei");
    EXPECT_EQ(m.befehle[1].gruppe, "Datei");
    EXPECT_EQ(m.befehle[2].gruppe, "Datei");
    EXPECT_EQ(m.befehle[lesenIds.indexOf("eigenschaften")].gruppe, "Datei");
    EXPECT_EQ(m.befehle[lesenIds.indexOf("bereich_loeschen")].gruppe, "Seiten");
    EXPECT_EQ(m.befehle[lesenIds.indexOf("teilen")].gruppe, "Seiten");
    EXPECT_EQ(m.befehle[lesenIds.indexOf("text_ersetzen")].gruppe, "Gestalten");
    EXPECT_EQ(m.befehle[lesenIds.indexOf("kommentare_aus")].gruppe, "Kommentare");
    EXPECT_EQ(m.befehle[lesenIds.indexOf("ansicht_zurueck")].gruppe, "Ansicht");
    EXPECT_EQ(m.befehle.last().gruppe, "") << "settings stand outside every group";
    // The settings command is reached through an optional index of its own, as it belongs to no
    // group; it has to be present before it is dereferenced.
    ASSERT_TRUE(m.einstellungen);
    EXPECT_EQ(m.befehle[*m.einstellungen].id, "einstellungen");

    // History ends: empty, at the end.
    struct Fall {
        int index, laenge;
        bool zurueck, vor;
    };
    // Going back needs an index above 0, going forward an entry behind the index. With index 2 of
    // 3 the last view is shown, so only back works; with 1 of 3 both work; an empty history allows
    // neither.
    for (const Fall& f : {Fall{0, 0, false, false}, Fall{2, 3, true, false}, Fall{1, 3, true, true}}) {
        z.verlaufIndex = f.index;
        z.verlaufLaenge = f.laenge;
        m = hauptmenue::bauen(z, alle());
        EXPECT_EQ(m.befehle[lesenIds.indexOf("ansicht_zurueck")].aktiv, f.zurueck) << f.index << "/" << f.laenge;
        EXPECT_EQ(m.befehle[lesenIds.indexOf("ansicht_vor")].aktiv, f.vor) << f.index << "/" << f.laenge;
    }

    // The page organiser keeps only what works there.
    z.seitenModus = true;
    // Gone are, among others, the form commands, zoom, reading aloud, the history and text
    // replacement. The list is shorter than lesenIds, so positions taken from lesenIds no longer
    // fit this menu.
    m = hauptmenue::bauen(z, alle());
    EXPECT_EQ(ids(m.befehle),
              (QStringList{"speichern_unter", "drucken", "netzdrucken", "mail", "pdfa", "platzbedarf", "optimieren", "anhaenge", "eigenschaften", "bereich_loeschen", "bereich_drehen", "auswaehlen",
                           "zuschneiden", "groesse", "normalisieren", "aufteilen", "seiten_ausschneiden", "seiten_kopieren", "seiten_einfuegen_ablage", "einfuegen", "ersetzen", "teilen", "leer", "als_bild", "beschriftung", "leere_loeschen", "doppelte_seiten", "pro_blatt", "gerade", "scans_aufbereiten", "kopf", "wasserzeichen", "hintergrund", "ueberlagern", "code", "graustufen", "einfaerben", "schriften", "tabelle", "objekte", "ebene_neu", "webadressen", "xfdf_import", "xfdf_export", "fdf_export", "begriffe", "abflachen", "kommentare_loeschen", "schwaerzen",
                           "muster_schwaerzen", "bereinigen", "kennwort", "signieren", "signaturen",
                           "word", "excel", "powerpoint", "text_export", "bilder",
                           "schnappschuss", "ocr", "vergleichen", "barriere", "woerter", "geteilt",
                           "uebergaenge", "hilfslinien", "praesentation", "einstellungen"}));

    // Mailing all documents is offered once a second one is open, right
    // after mailing this one.
    z.seitenModus = false;
    z.offeneDokumente = 2;
    m = hauptmenue::bauen(z, alle());
    // Searched by id, because the extra command moves everything behind it one place further than
    // in lesenIds.
    const qsizetype alleMail = ids(m.befehle).indexOf("mail_alle");
    ASSERT_EQ(alleMail, ids(m.befehle).indexOf("mail") + 1);
    EXPECT_EQ(m.befehle[alleMail].hinweis, QString("2 PDFs als Anhänge einer Mail"));
    EXPECT_EQ(m.befehle[alleMail].gruppe, "Datei");
    z.offeneDokumente = 1;

    // A command the editor does not have has no item; a group left empty
    // has no submenu.
    z.seitenModus = false;
    // These nine ids are the whole comments group. If one of them were left in, the group would
    // keep an entry and the check below for its absence would fail.
    m = hauptmenue::bauen(z, alle(nullptr, {"kommentar_vor", "kommentar_zurueck", "kommentare_aus", "xfdf_import", "xfdf_export", "fdf_export", "begriffe", "abflachen", "kommentare_loeschen"}));
    EXPECT_FALSE(ids(m.befehle).contains("kommentare_aus"));
    for (const auto& g : m.gruppen)
        EXPECT_NE(g.id, "kommentare");
}

// Second lines and states that follow the document: attachments, password,
// page transition, text recognition data and the transparency grid.
TEST(Hauptmenue, ZweiteZeilenFolgenDemDokument) {
    test::einstellungenZuruecksetzen();
    // The first five fields go into the menu state, the last three are the expected second lines.
    // An empty optional expects the command to have no second line at all.
    struct Fall {
        int anhaenge;
        std::optional<QString> schutz;
        std::optional<QString> uebergang;
        bool ocr, gitter;
        std::optional<QString> anhangZeile, uebergangZeile;
        QString schutzZeile;
    };
    // Three attachments give "3 im Dokument", while none gives no line rather than a zero. The
    // password line is there in each case: "aus" without a method, otherwise "an" with the method
    // in brackets. A transition gets its German name where one is expected, as "Fade" becomes
    // "Überblenden"; "R" gets no line.
    const Fall faelle[] = {
        {0, std::nullopt, std::nullopt, true, false, std::nullopt, std::nullopt, "aus"},
        {3, "AES-256", "R", true, true, "3 im Dokument", std::nullopt, "an (AES-256)"},
        {1, std::nullopt, "Fade", false, false, "1 im Dokument", "Überblenden", "aus"},
        {0, "RC4, 40 Bit", "Glitter", true, false, std::nullopt, "", "an (RC4, 40 Bit)"},
    };
    for (const Fall& f : faelle) {
        hauptmenue::Zustand z;
        z.anhaenge = f.anhaenge;
        z.kennwortVerfahren = f.schutz;
        z.uebergang = f.uebergang;
        z.ocrVorhanden = f.ocr;
        z.transparenzgitter = f.gitter;
        const hauptmenue::Menue m = hauptmenue::bauen(z, alle());
        // Looks a command up by id in the freshly built menu and returns a copy. An unknown id
        // would give index -1, so only ids that this state offers may be asked for.
        const auto befehl = [&](const char* id) { return m.befehle[ids(m.befehle).indexOf(id)]; };
        EXPECT_EQ(befehl("anhaenge").hinweis, f.anhangZeile) << f.anhaenge;
        EXPECT_EQ(befehl("kennwort").hinweis, f.schutzZeile);
        EXPECT_EQ(befehl("uebergaenge").hinweis, f.uebergangZeile) << f.uebergang.value_or("-").toStdString();
        EXPECT_EQ(befehl("ocr").aktiv, f.ocr);
        EXPECT_EQ(befehl("ocr").gruppe, "Werkzeuge");
        EXPECT_EQ(befehl("kennwort").gruppe, "Schützen");
        // The mark has to be fetched from the group entry whose index leads to the command, since
        // the command itself does not hold it.
        bool haken = false;
        for (const auto& g : m.gruppen)
            for (const auto& e : g.eintraege)
                if (e.befehl && m.befehle[*e.befehl].id == "transparenzgitter")
                    haken = e.haken;
        EXPECT_EQ(haken, f.gitter);
    }
}

// Builds the real QMenu and finds its parts by object name: "menue_" plus the command id for an
// action, "menue_gruppe_" plus the group id for a submenu.
TEST(Hauptmenue, MenueWidgetTraegtSchluesselUndFuehrtAus) {
    test::einstellungenZuruecksetzen();
    QStringList lauf;
    hauptmenue::Zustand z;
    z.duenneLinien = true;
    const hauptmenue::Menue m = hauptmenue::bauen(z, alle(&lauf));
    int gesucht = 0;
    QWidget eltern;
    // The callback belongs to the search entry at the top. It is counted apart from lauf, because
    // that entry is not one of the commands that alle() supplies.
    QMenu* menue = hauptmenue::menueBauen(m, [&] { ++gesucht; }, &eltern);
    const QList<QAction*> oben = menue->actions();
    ASSERT_FALSE(oben.isEmpty());
    EXPECT_EQ(oben.first()->objectName(), "menue_befehl_suchen");
    // Qt shows what follows the tab in a menu text as the shortcut at the right edge, so the key
    // is part of the text compared here.
    EXPECT_TRUE(oben.first()->text().endsWith("\tStrg+K"));
    EXPECT_EQ(oben.last()->objectName(), "menue_einstellungen");
    auto* ansicht = menue->findChild<QMenu*>("menue_gruppe_ansicht");
    ASSERT_TRUE(ansicht);
    auto* zurueck = ansicht->findChild<QAction*>("menue_ansicht_zurueck");
    auto* linien = ansicht->findChild<QAction*>("menue_duenne_linien");
    auto* echt = ansicht->findChild<QAction*>("menue_zoom_echt");
    ASSERT_TRUE(zurueck && linien && echt);
    EXPECT_FALSE(zurueck->isEnabled());
    EXPECT_TRUE(linien->isChecked());
    EXPECT_EQ(linien->toolTip(), "Alle Linien haarfein, z. B. für dichte Pläne");
    EXPECT_EQ(echt->text(), "Tatsächliche Größe (100 %)\tStrg+1");
    // QAction::trigger does nothing on a disabled action. Going back must therefore leave no trace
    // in lauf, which ends up with zoom_echt alone although two commands were triggered.
    zurueck->trigger();
    echt->trigger();
    oben.first()->trigger();
    EXPECT_EQ(lauf, QStringList{"zoom_echt"});
    EXPECT_EQ(gesucht, 1);
}

// Runs the menu inside a real editor on a two-page document. The editor hands its actions to the
// test through aktionenMelden; the latest set is kept in aktionen, and the tests use it to open
// the command search.
class HauptmenueEditorTest : public test::BildschirmTest {
protected:
    void SetUp() override {
        test::BildschirmTest::SetUp();
        const QByteArray pdf = test::pdfMitSeiten({"Seite 1", "Seite 2"});
        bearbeitung = test::warteAuf(dokument_laden::oeffnen(pdf, QStringLiteral("a.pdf"), {}, std::nullopt));
        PdfEditorAnschluss a;
        a.bearbeitung = bearbeitung;
        // A later report replaces the earlier one, and a report may also be empty, which is why
        // the tests check aktionen before they call into it.
        a.aktionenMelden = [this](std::optional<EditorAktionen> neu) { aktionen = std::move(neu); };
        a.ansicht = pdf;
        editor = std::make_unique<PdfEditor>(std::move(a));
        editor->resize(1000, 700);
        editor->show();
        // The tests click and type into this window, so it has to be on the screen before they
        // begin.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(editor.get()));
    }
    void TearDown() override {
        // The editor goes first because it works on the document that the fixture shares with it.
        // Pending events are then handled while the base fixture is still set up.
        editor.reset();
        bearbeitung.reset();
        test::ereignisseAbarbeiten();
        test::BildschirmTest::TearDown();
    }
    std::shared_ptr<PdfBearbeitung> bearbeitung;
    std::unique_ptr<PdfEditor> editor;
    std::optional<EditorAktionen> aktionen;
};

TEST_F(HauptmenueEditorTest, MenueUndBefehlssucheFolgenDemEditor) {
    auto* knopf = test::element<QToolButton>(editor.get(), "menue");
    EXPECT_EQ(knopf->toolTip(), "Menü");
    // The menu of the program, not a form's drop-down list of the same
    // German word.
    Sprache::setzeGewaehlt(QStringLiteral("en"));
    editor->kontext()._zustand();
    EXPECT_EQ(knopf->toolTip(), "Menu");
    // Back to German before the search below, which types a German word to find its command.
    Sprache::setzeGewaehlt(QStringLiteral("de"));
    editor->kontext()._zustand();
    EXPECT_EQ(ids(editor->menue().befehle()), lesenIds);

    QTest::mouseClick(knopf, Qt::LeftButton);
    QMenu* menue = nullptr;
    // The menu appears some time after the click, so the condition both looks it up and tests its
    // visibility until it holds.
    ASSERT_TRUE(test::warteBis([&] { return (menue = editor->findChild<QMenu*>("hauptmenue")) && menue->isVisible(); }));
    auto* geteilt = menue->findChild<QAction*>("menue_geteilt");
    ASSERT_TRUE(geteilt);
    EXPECT_FALSE(geteilt->isChecked());
    geteilt->trigger();
    // Triggering the action from code does not close the popup as a click on it would, and an open
    // popup would stay in the way of the search dialog.
    menue->close();
    EXPECT_TRUE(editor->geteilt());

    // Ctrl+K: the search over the current list, whose check mark followed.
    ASSERT_TRUE(aktionen && aktionen->befehlSuchen);
    aktionen->befehlSuchen();
    QDialog* d = nullptr;
    ASSERT_TRUE(test::warteBis([&] { return (d = editor->findChild<QDialog*>("befehl_dialog")) && d->isVisible(); }));
    auto* feld = test::element<QLineEdit>(d, "befehl_suchfeld");
    // The word narrows the list to the split view, and Return runs the hit. As the split view was
    // switched on through the menu before, running the command again switches it off.
    QTest::keyClicks(feld, "geteilte");
    QTest::keyClick(feld, Qt::Key_Return);
    ASSERT_TRUE(test::warteBis([&] { return !editor->geteilt(); }));

    // The organiser cannot find reading-view commands.
    editor->_modusSetzen(EditorModus::seiten);
    EXPECT_FALSE(ids(editor->menue().befehle()).contains("zoom_echt"));

    // Busy: no menu, no search.
    QPromise<void> auftrag;
    // A started promise that is not yet finished keeps the editor's job running, which lets the
    // test look at the busy state for as long as it needs.
    auftrag.start();
    QFuture<bool> lauf = editor->_ausfuehren([&] { return auftrag.future(); });
    EXPECT_FALSE(knopf->isEnabled());
    aktionen->befehlSuchen();
    // Gives a dialog the chance to appear. Without this step its absence would prove nothing, as
    // an opening that is merely delayed would go unnoticed.
    test::ereignisseAbarbeiten();
    EXPECT_FALSE(editor->findChild<QDialog*>("befehl_dialog"));
    auftrag.finish();
    ASSERT_TRUE(test::warteBis([&] { return lauf.isFinished(); }));
    EXPECT_TRUE(knopf->isEnabled());
}

// The tools of the tool bar are found as well; choosing one takes it up as
// its button would. The page organiser, which has no tool bar, offers none.
TEST_F(HauptmenueEditorTest, BefehlssucheFindetWerkzeuge) {
    // Opens the command search, waits until it is visible and types the text, leaving the dialog
    // open with its hits. It returns null when no dialog shows up, so callers check the result
    // before using it.
    const auto suchen = [&](const char* text) -> QDialog* {
        aktionen->befehlSuchen();
        QDialog* d = nullptr;
        if (!test::warteBis([&] { return (d = editor->findChild<QDialog*>("befehl_dialog")) && d->isVisible(); }))
            return nullptr;
        QTest::keyClicks(test::element<QLineEdit>(d, "befehl_suchfeld"), text);
        return d;
    };
    ASSERT_TRUE(aktionen && aktionen->befehlSuchen);
    QDialog* d = suchen("Ton aufnehmen");
    ASSERT_TRUE(d);
    EXPECT_TRUE(d->findChild<QWidget*>("befehl_werkzeug_ton"));
    d->reject();
    // The closed dialog can live on for a moment. Waiting until it can no longer be found keeps
    // the next search from picking up the old one by its name.
    ASSERT_TRUE(test::warteBis([&] { return !editor->findChild<QDialog*>("befehl_dialog"); }));

    d = suchen("Freihand");
    ASSERT_TRUE(d);
    QTest::keyClick(test::element<QLineEdit>(d, "befehl_suchfeld"), Qt::Key_Return);
    ASSERT_TRUE(test::warteBis([&] { return !editor->findChild<QDialog*>("befehl_dialog"); }));
    // The mode says that something is drawn, the kind says what; both have to match for the tool
    // to be the freehand pen.
    EXPECT_EQ(editor->steuerung().modus, Modus::zeichnen);
    EXPECT_EQ(editor->steuerung().art, AnmerkungsArt::freihand);

    editor->_modusSetzen(EditorModus::seiten);
    d = suchen("Freihand");
    // The search has to open in the organiser too; only then does the missing hit say something
    // about the list rather than about a missing dialog.
    ASSERT_TRUE(d);
    EXPECT_FALSE(d->findChild<QWidget*>("befehl_werkzeug_freihand"));
    d->reject();
}
