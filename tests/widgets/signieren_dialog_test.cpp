// The signing dialog driven by its element keys, the title prompt of its
// profiles, the dialog that makes an own digital ID, and the stamp preview.

#include "widgets/werkzeug_dialoge.h"

#include "data/signatur/digitale_id.h"
#include "gemeinsam/ansicht_hilfe.h"
#include "gemeinsam/bildschirm_hilfe.h"
#include "gemeinsam/testhilfe.h"
#include "gemeinsam/waehler_attrappe.h"
#include "kern/fehler.h"
#include "l10n/sprache.h"
#include "widgets/digitale_id_dialog.h"
#include "widgets/signatur_vorschau.h"

#include <QBuffer>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>
#include <QToolButton>
#include <QMenu>
#include <gtest/gtest.h>

using namespace velmor;
using test::element;
using test::warteAuf;

namespace {

// Opens the signing dialog and its side dialogs and reads back the choice they yield. A test calls
// oeffnen, which keeps the dialog's future in antwort and returns the window found by its key. It
// then works the widgets by their element keys and ends with bestaetigen, which clicks OK and
// waits for that future. The own IDs live in a temporary folder, so a test starts with an empty
// store, and antwort holds one future, so a dialog is finished before the next one opens.
class SignierenDialogTest : public ::testing::Test {
protected:
    // German is set before a dialog is built, because the tests compare its texts word for word.
    void SetUp() override {
        Sprache::setzeGewaehlt(QStringLiteral("de"));
        fenster.resize(600, 400);
        fenster.show();
    }
    // A test that stops at a failed ASSERT leaves its dialog open. Rejecting it here keeps a later
    // search by key from finding the old window.
    void TearDown() override {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<QDialog*>(w) && w->isVisible())
                static_cast<QDialog*>(w)->reject();
        // What the rejection has queued runs here, while the parent window and the ID store still
        // exist.
        test::ereignisseAbarbeiten();
        Sprache::setzeGewaehlt(std::nullopt);
    }

    // An own ID stored in the folder, made once per program: key
    // generation is the slow part.
    DigitaleIdEintrag id(const QString& name) {
        // A static local is filled on the first call and reused afterwards, so the entries made
        // here share one certificate and the password "geheim" and differ by file. The fixed
        // creation time matters too: the validity test expects 5 March 2031, five years after it.
        static const QByteArray bytes = digitale_id::_erstellen("Eigene ID", "", "", "geheim",
                                                                QDateTime(QDate(2026, 3, 5), QTime(12, 0), Qt::UTC));
        // The entry is looked up by the path just stored, so a test gets it as the store lists it,
        // the same form the dialog is given.
        const QString pfad = ids.ablegen(name, bytes);
        for (const DigitaleIdEintrag& e : ids.laden())
            if (e.datei == pfad)
                return e;
        // A fatal ASSERT needs a function returning void, so the failure is only recorded here and
        // the test goes on with an empty entry.
        ADD_FAILURE() << "ID nicht gelistet";
        return {};
    }

    // Replaces antwort, so a future of an earlier dialog is no longer reachable through the
    // fixture. The result can be null, which is why the callers assert it first.
    QDialog* oeffnen(SignierenEingaben e) {
        antwort = werkzeug_dialoge::signierenDialog(&fenster, std::move(e));
        return test::offenerDialog(QStringLiteral("signieren"));
    }

    QTemporaryDir ordner;
    // Needs ordner to be declared above it: members are built in the order of declaration, and
    // this one takes its path from the folder. Destruction runs the other way round, so the folder
    // goes last.
    DigitaleIdSpeicher ids{ordner.path()};
    QWidget fenster;
    QFuture<std::optional<SignierenWahl>> antwort;
    // Dates as the host's list gives them.
    const QList<SpeicherZertifikat> zwei{{"CA Eins", "aa11", "2030-01-01", "Erika Muster"},
                                         {"CA Zwei", "bb22", "2031-01-31", "Max Muster"}};
};

// A disabled button ignores click(), and the wait would then have nothing to wait for; the check
// on the button names that cause. The future may be passed by value, because copies of a QFuture
// share one result.
std::optional<SignierenWahl> bestaetigen(QDialog* d, QFuture<std::optional<SignierenWahl>> antwort) {
    auto* ok = element<QPushButton>(d, "signieren_ok");
    EXPECT_TRUE(ok && ok->isEnabled());
    if (ok)
        ok->click();
    return warteAuf(antwort);
}

// Waits for the rebuild after a click: the new content replaces the old.
template <typename T = QWidget>
T* neu(QDialog* d, const QString& schluessel) {
    // A pointer fetched before the click may belong to a widget that the rebuild has removed, so
    // the element is looked up again by its key.
    test::ereignisseAbarbeiten();
    return element<T>(d, schluessel);
}

}  // namespace

// With no store certificates the list consists of own IDs alone, and the first of them opens as
// the chosen one.
TEST_F(SignierenDialogTest, OhneSpeicherZertifikateIstDieErsteEigeneIdGewaehlt) {
    const DigitaleIdEintrag a = id("A"), b = id("B");
    QDialog* d = oeffnen({.ids = {a, b}});
    ASSERT_TRUE(d);
    // The key of an ID's row ends in its file path, which keeps two IDs apart even when their
    // certificates carry the same name.
    EXPECT_TRUE(element<QRadioButton>(d, "zertifikat_#id:" + a.datei)->isChecked());
    EXPECT_FALSE(element<QRadioButton>(d, "zertifikat_#id:" + b.datei)->isChecked());
    EXPECT_EQ(element<QLineEdit>(d, "pfx_kennwort")->placeholderText(), "Kennwort der digitalen ID");
    // The hint that there are no certificates would be wrong here, since the own IDs can sign.
    for (QLabel* l : d->findChildren<QLabel*>())
        EXPECT_FALSE(l->text().startsWith("Keine Zertifikate")) << l->text().toStdString();
    // Another ID clears the password; its bytes sign.
    element<QLineEdit>(d, "pfx_kennwort")->setText("x");
    element<QRadioButton>(d, "zertifikat_#id:" + b.datei)->click();
    EXPECT_EQ(neu<QLineEdit>(d, "pfx_kennwort")->text(), "");
    neu<QLineEdit>(d, "pfx_kennwort")->setText("geheim");
    const auto w = bestaetigen(d, antwort);
    ASSERT_TRUE(w);
    EXPECT_EQ(w->pfx, b.daten);
    EXPECT_EQ(w->kennwort, "geheim");
    // An own ID signs through pfx and kennwort. The fingerprint and name of a store certificate
    // stay unset, so the choice names one source.
    EXPECT_FALSE(w->fingerabdruck);
    EXPECT_FALSE(w->zertName);
    // Opening values without last settings.
    EXPECT_EQ(w->grund, "Freigabe");
    EXPECT_TRUE(w->pades);
    EXPECT_TRUE(w->sichtbar);
    EXPECT_FALSE(w->zertifizieren);
    EXPECT_EQ(w->zeitstempel, "");
    EXPECT_EQ(w->stil, SignaturStil{});
}

// The validity of store certificates and own IDs in the date form of the
// interface language.
TEST_F(SignierenDialogTest, GueltigBisInDerFormDerSprache) {
    const DigitaleIdEintrag a = id("A");
    // The same two dates are expected in three forms: 2031-01-31 becomes 31.01.2031, 1/31/2031 and
    // 31/01/2031. The English form drops leading zeros, the other two keep them, as 05.03.2031 and
    // 3/5/2031 show.
    const QList<std::pair<const char*, QStringList>> faelle{
        {"de", {"CA Zwei · gültig bis 31.01.2031", "Eigene digitale ID · gültig bis 05.03.2031"}},
        {"en", {"CA Zwei · valid until 1/31/2031", "Own digital ID · valid until 3/5/2031"}},
        {"fr", {"CA Zwei · valide jusqu'au 31/01/2031", "ID numérique personnel · valide jusqu'au 05/03/2031"}},
    };
    for (const auto& [sprache, zeilen] : faelle) {
        SCOPED_TRACE(sprache);
        // Set before the dialog opens, so that its labels are built in this language.
        Sprache::setzeGewaehlt(QString::fromLatin1(sprache));
        QDialog* d = oeffnen({.zertifikate = zwei, .ids = {a}});
        ASSERT_TRUE(d);
        // The rows are looked for by their text, so the texts of all labels are gathered first; on
        // a failure the whole list is printed.
        QStringList texte;
        for (QLabel* l : d->findChildren<QLabel*>())
            texte << l->text();
        for (const QString& zeile : zeilen)
            EXPECT_TRUE(texte.contains(zeile)) << zeile.toStdString() << "\n" << texte.join('\n').toStdString();
        // Closing the dialog and waiting for its future ends this case before oeffnen overwrites
        // antwort in the next round.
        d->reject();
        warteAuf(antwort);
    }
}

TEST_F(SignierenDialogTest, SpeicherZertifikatNachEigenerIdUndZeitstempel) {
    const DigitaleIdEintrag a = id("A");
    // These values differ from the opening values the first test checks, such as pades being false
    // instead of true, so finding them in the result shows that they were carried over.
    const LetzteSignatur letzte{.grund = "G", .ort = "Bonn", .pades = false,
                                .stil = {.grafik = SignaturGrafik::keine, .nameText = "N"},
                                .zeitstempel = "http://ts.example"};
    QDialog* d = oeffnen({.zertifikate = zwei, .ids = {a}, .letzte = letzte});
    ASSERT_TRUE(d);
    // Store certificates come before own IDs: the first of them is chosen although an ID is on
    // offer too.
    EXPECT_TRUE(element<QRadioButton>(d, "zertifikat_aa11")->isChecked());
    EXPECT_EQ(element<QLineEdit>(d, "signatur_name")->text(), "N");
    // The detour over the own ID checks that its bytes do not stay behind: once a store
    // certificate is chosen, pfx has to be empty again.
    element<QRadioButton>(d, "zertifikat_#id:" + a.datei)->click();
    neu<QRadioButton>(d, "zertifikat_bb22")->click();
    // The service address comes back trimmed while the switch is on …
    neu<QLineEdit>(d, "signatur_dienst")->setText("  http://ts.example/neu ");
    auto w = bestaetigen(d, antwort);
    ASSERT_TRUE(w);
    EXPECT_FALSE(w->pfx);
    EXPECT_EQ(w->fingerabdruck, "bb22");
    // The signer's name comes from the last field of the list entry and the issuer from the first,
    // both of the second certificate.
    EXPECT_EQ(w->zertName, "Max Muster");
    EXPECT_EQ(w->aussteller, "CA Zwei");
    EXPECT_EQ(w->grund, "G");
    EXPECT_EQ(w->ort, "Bonn");
    EXPECT_FALSE(w->pades);
    EXPECT_EQ(w->zeitstempel, "http://ts.example/neu");
    EXPECT_EQ(w->stil, letzte.stil);

    // … and is empty with it off, whatever the field held.
    d = oeffnen({.zertifikate = zwei, .letzte = letzte});
    ASSERT_TRUE(d);
    // The last settings name a service, so the switch opens turned on and this one click turns it
    // off. The address field is then expected to be gone from the dialog, not merely hidden.
    element<QAbstractButton>(d, "signatur_zeitstempel")->click();
    test::ereignisseAbarbeiten();
    EXPECT_EQ(d->findChild<QLineEdit*>("signatur_dienst"), nullptr);
    w = bestaetigen(d, antwort);
    ASSERT_TRUE(w);
    EXPECT_EQ(w->zeitstempel, "");
}

// The default reason kept from a signing in one language opens as the
// default of the language shown; a reason of one's own stays as typed.
TEST_F(SignierenDialogTest, StandardGrundFolgtDerSprache) {
    // The order is language shown, reason of the last signing, reason expected. The Portuguese
    // default under French shows that a default is recognised even when it belongs to neither
    // German nor the language shown, while "Prüfung" comes back unchanged.
    const QList<std::tuple<const char*, QString, QString>> faelle{
        {"en", "Freigabe", "Approval"},
        {"de", "Approval", "Freigabe"},
        {"fr", QString::fromUtf8("Aprovação"), "Approbation"},
        {"en", QString::fromUtf8("Prüfung"), QString::fromUtf8("Prüfung")},
    };
    for (const auto& [sprache, letzter, erwartet] : faelle) {
        SCOPED_TRACE(sprache);
        Sprache::setzeGewaehlt(QString::fromLatin1(sprache));
        QDialog* d = oeffnen({.zertifikate = zwei, .letzte = LetzteSignatur{.grund = letzter}});
        ASSERT_TRUE(d);
        EXPECT_EQ(element<QLineEdit>(d, "signatur_grund_text")->text(), erwartet);
        d->reject();
        warteAuf(antwort);
    }
}

// The preview's signer name.
QString vorschauName(QDialog* d) {
    // A change may reach the preview through queued events, so these run before it is read.
    test::ereignisseAbarbeiten();
    // More than one widget can carry this key, for instance while old content still waits for its
    // deletion; the first visible preview counts. Without one the empty name makes the caller's
    // comparison fail.
    for (QWidget* w : d->findChildren<QWidget*>("signatur_vorschau"))
        if (auto* v = dynamic_cast<SignaturVorschau*>(w); v && w->isVisible())
            return v->daten().name;
    return {};
}

// A wrong password keeps the dialog open with the reason beside the field
// and everything typed; the right one names the signer from the
// certificate. On a signed document certifying is not offered.
TEST_F(SignierenDialogTest, KennwortFehlerBleibtImDialogUndNameAusDemZertifikat) {
    // The file is named differently from the certificate in it, so the preview shows where its
    // name comes from: the entry's name at first, "Eigene ID" once the password has opened the
    // certificate.
    const DigitaleIdEintrag a = id("Datei-A");
    QDialog* d = oeffnen({.ids = {a}, .schonSigniert = true});
    ASSERT_TRUE(d);
    EXPECT_FALSE(element<QAbstractButton>(d, "signatur_zertifizieren")->isEnabled());
    // Typed before the failing attempt, to see that the text survives the error shown in the
    // dialog.
    element<QLineEdit>(d, "signatur_grund_text")->setText("Abnahme");
    element<QLineEdit>(d, "pfx_kennwort")->setText("falsch");
    element<QPushButton>(d, "signieren_ok")->click();
    test::ereignisseAbarbeiten();
    // The refused click must not deliver a result: the future is still open and so is the window.
    EXPECT_FALSE(antwort.isFinished());
    EXPECT_TRUE(d->isVisible());
    auto* fehler = neu<QLabel>(d, "pfx_fehler");
    ASSERT_TRUE(fehler);
    EXPECT_TRUE(fehler->text().startsWith("Zertifikatsdatei:")) << fehler->text().toStdString();
    EXPECT_EQ(element<QLineEdit>(d, "signatur_grund_text")->text(), "Abnahme");
    EXPECT_EQ(vorschauName(d), a.name);

    // Fetched anew, because the failed attempt may have rebuilt the content and with it the
    // password field.
    QLineEdit* kennwort = element<QLineEdit>(d, "pfx_kennwort");
    kennwort->clear();
    QTest::keyClicks(kennwort, "geheim");
    // Typing alone neither presses Enter nor moves the focus, so the signal that ends the input is
    // sent by hand. After it the error is gone and the signer's name is known, before OK is
    // clicked.
    emit kennwort->editingFinished();
    test::ereignisseAbarbeiten();
    EXPECT_EQ(d->findChild<QLabel*>("pfx_fehler"), nullptr);
    EXPECT_EQ(vorschauName(d), "Eigene ID");
    const auto w = bestaetigen(d, antwort);
    ASSERT_TRUE(w);
    EXPECT_EQ(w->kennwort, "geheim");
    EXPECT_EQ(w->grund, "Abnahme");
    EXPECT_FALSE(w->zertifizieren);
}

TEST_F(SignierenDialogTest, ZertifikatsdateiWirdZeileUndSigniert) {
    // Stands in for the file chooser: it hands out the queued answers in their order and records
    // the requests in anfragen. The answer has to be queued before the click that asks for it.
    test::WaehlerAttrappe waehler;
    QTemporaryDir dateien;
    const QString pfad = test::dateiSchreiben(dateien.path(), "firma.p12", "PKCS12");
    waehler.oeffnenAntworten << QList<GewaehlteDatei>{test::gewaehlt(pfad)};
    QDialog* d = oeffnen({});
    ASSERT_TRUE(d);
    // With neither store certificates nor IDs there is nothing to sign with, so OK is locked until
    // a file has been chosen.
    EXPECT_FALSE(element<QPushButton>(d, "signieren_ok")->isEnabled());
    element<QPushButton>(d, "pfx_waehlen")->click();
    // The chosen file arrives asynchronously, so the test waits for its row. The row has the fixed
    // key "#pfx", not one made from a path.
    ASSERT_TRUE(test::warteBis([&] { return d->findChild<QRadioButton*>("zertifikat_#pfx") != nullptr; }));
    test::ereignisseAbarbeiten();
    EXPECT_EQ(element<QRadioButton>(d, "zertifikat_#pfx")->text(), "firma.p12");
    // The file's name is no signer: the stamp names none until a password
    // opens the certificate.
    EXPECT_EQ(vorschauName(d), "Name aus Zertifikat");
    EXPECT_EQ(element<QLineEdit>(d, "pfx_kennwort")->placeholderText(), "Kennwort der Zertifikatsdatei");
    ASSERT_EQ(waehler.anfragen.size(), 1);
    EXPECT_EQ(waehler.anfragen[0].filter.endungen, (QStringList{"pfx", "p12"}));
    const auto w = bestaetigen(d, antwort);
    ASSERT_TRUE(w);
    // No password was typed, so the bytes reach the result just as they were read, and the issuer
    // further down stays empty.
    EXPECT_EQ(w->pfx, QByteArray("PKCS12"));
    EXPECT_FALSE(w->fingerabdruck);
    EXPECT_EQ(w->aussteller, "");
}

// "Digitale ID erstellen …" opens the real ID dialog: its checks, its
// fields locked while the key is made, and the new ID selected with its
// password so it can sign at once.
TEST_F(SignierenDialogTest, NeueIdAusDemDialog) {
    // The dialog gets the making of an ID as a function. This one opens the real dialog with a
    // blank suggested name and stores into the fixture's ids, where the test finds the result
    // later.
    QDialog* d = oeffnen({.idErstellen = [this](QWidget* k) {
        return digitale_id_dialog::digitaleIdErstellenDialog(k, "  ", ids);
    }});
    ASSERT_TRUE(d);
    element<QPushButton>(d, "id_neu")->click();
    // Within this test the local id hides the fixture's method of the same name.
    QDialog* id = test::offenerDialog("digitale_id");
    ASSERT_TRUE(id);
    auto* fehler = element<QLabel>(id, "id_fehler");
    // The cases fix the order of the checks. The blank name is refused although the passwords are
    // fine; "abc" and "xyz" are too short and also differ, yet the length is reported; "abcd" and
    // "abce" have four characters and so reach the comparison.
    const struct {
        QString name, kennwort, wiederholt, meldung;
    } faelle[] = {
        {"  ", "geheim", "geheim", "Bitte einen Namen eintragen"},
        {QString::fromUtf8("Prüfstelle Süd"), "abc", "xyz", "Kennwort mit mindestens 4 Zeichen wählen"},
        {QString::fromUtf8("Prüfstelle Süd"), "abcd", "abce", "Die Kennwörter stimmen nicht überein"},
    };
    for (const auto& f : faelle) {
        element<QLineEdit>(id, "id_name")->setText(f.name);
        element<QLineEdit>(id, "id_kennwort")->setText(f.kennwort);
        element<QLineEdit>(id, "id_kennwort2")->setText(f.wiederholt);
        element<QPushButton>(id, "id_erstellen")->click();
        EXPECT_EQ(fehler->text(), f.meldung);
        EXPECT_TRUE(id->isVisible());
    }
    // Four blanks meet the minimum of four characters, because a password is not trimmed as a name
    // is. The same four blanks are expected in the signing dialog and in its result.
    element<QLineEdit>(id, "id_kennwort2")->setText("    ");
    element<QLineEdit>(id, "id_kennwort")->setText("    ");
    // Enter in the repeated password creates, as the button does.
    QTest::keyClick(element<QLineEdit>(id, "id_kennwort2"), Qt::Key_Return);
    // Checked right after the key press, before the test runs any events itself, so the lock has
    // to be in place at once. Cancelling is locked as well while the key is made.
    for (const char* k : {"id_name", "id_organisation", "id_email", "id_kennwort", "id_kennwort2", "id_abbrechen",
                          "id_erstellen"})
        EXPECT_FALSE(element(id, k)->isEnabled()) << k;
    EXPECT_TRUE(element(id, "id_fortschritt")->isVisibleTo(id));
    EXPECT_TRUE(fehler->isHidden());
    // The dialog may be deleted when it closes. The QPointer then turns null, so the wait ends on
    // deletion or on hiding and does not touch a dead object.
    QPointer<QDialog> offen(id);
    ASSERT_TRUE(test::warteBis([&] { return !offen || !offen->isVisible(); }));

    test::ereignisseAbarbeiten();
    const QList<DigitaleIdEintrag> liste = ids.laden();
    ASSERT_EQ(liste.size(), 1);
    // In the file name each "ü" of "Prüfstelle Süd" becomes an underscore, while the blank between
    // the words stays.
    EXPECT_EQ(QFileInfo(liste[0].datei).fileName(), QString::fromUtf8("Pr_fstelle S_d.p12"));
    EXPECT_TRUE(element<QRadioButton>(d, "zertifikat_#id:" + liste[0].datei)->isChecked());
    EXPECT_EQ(element<QLineEdit>(d, "pfx_kennwort")->text(), "    ");
    const auto w = bestaetigen(d, antwort);
    ASSERT_TRUE(w);
    EXPECT_EQ(w->pfx, liste[0].daten);
    EXPECT_EQ(w->kennwort, "    ");
}

TEST_F(SignierenDialogTest, ProfilSpeichernErsetzenLoeschenUndFehlschlag) {
    // Takes the complete list of profiles from each successful save, so its size counts the saves
    // and gespeichert[1] is the state after the second.
    QList<QList<SignaturProfil>> gespeichert;
    bool scheitern = false;
    const QList<SignaturProfil> start{{"Alt", {.grafik = SignaturGrafik::keine, .zusatz = "Z"}, "", "Köln"}};
    QDialog* d = oeffnen({.zertifikate = zwei, .profile = start, .profileSpeichern = [&](const QList<SignaturProfil>& l) {
        // Thrown before the list is recorded, so a failed save leaves gespeichert as it was.
        if (scheitern)
            throw ZustandsFehler(QStringLiteral("Signaturprofile ließen sich nicht speichern"));
        gespeichert << l;
    }});
    ASSERT_TRUE(d);
    // Answers the title prompt. A failed ASSERT leaves just this lambda, and the events at its end
    // let the save run before the test looks at its effect.
    auto titel = [&](const QString& text) {
        QDialog* t = test::offenerDialog("signatur_profil_titel_dialog");
        ASSERT_TRUE(t);
        element<QLineEdit>(t, "signatur_profil_titel")->setText(text);
        element<QPushButton>(t, "signatur_profil_titel_ok")->click();
        test::ereignisseAbarbeiten();
    };

    // Picking a profile with an empty reason keeps the reason typed.
    element<QLineEdit>(d, "signatur_grund_text")->setText("Geprüft");
    element<QToolButton>(d, "signatur_profil")->menu()->actions()[0]->trigger();
    EXPECT_EQ(neu<QLineEdit>(d, "signatur_grund_text")->text(), "Geprüft");
    EXPECT_EQ(element<QLineEdit>(d, "signatur_ort_text")->text(), "Köln");
    // Unlike the empty reason, the graphic of the profile is taken over.
    EXPECT_TRUE(element<QPushButton>(d, "signatur_grafik_keine")->isChecked());

    element<QLineEdit>(d, "signatur_name")->setText("Neu");
    element<QToolButton>(d, "signatur_profil_speichern")->click();
    titel("  Zweites  ");
    ASSERT_EQ(gespeichert.size(), 1);
    ASSERT_EQ(gespeichert[0].size(), 2);
    // The title is trimmed, and the new profile is appended behind "Alt"; it holds what the form
    // shows at the time of saving.
    EXPECT_EQ(gespeichert[0][1].titel, "Zweites");
    EXPECT_EQ(gespeichert[0][1].stil.nameText, "Neu");
    EXPECT_EQ(gespeichert[0][1].grund, "Geprüft");

    // The same title replaces in place.
    element<QLineEdit>(d, "signatur_name")->setText("Anders");
    element<QToolButton>(d, "signatur_profil_speichern")->click();
    titel("Alt");
    ASSERT_EQ(gespeichert.size(), 2);
    ASSERT_EQ(gespeichert[1].size(), 2);
    EXPECT_EQ(gespeichert[1][0].titel, "Alt");
    EXPECT_EQ(gespeichert[1][0].stil.nameText, "Anders");

    element<QToolButton>(d, "signatur_profil_loeschen")->click();
    test::ereignisseAbarbeiten();
    ASSERT_EQ(gespeichert.size(), 3);
    ASSERT_EQ(gespeichert[2].size(), 1);
    // The button removes the current profile, which is "Alt" after the save before. With it gone
    // no profile is current, and the delete button disappears.
    EXPECT_EQ(gespeichert[2][0].titel, "Zweites");
    EXPECT_EQ(d->findChild<QToolButton*>("signatur_profil_loeschen"), nullptr);

    // A failed save is told to the user; the dialog keeps the profile.
    scheitern = true;
    element<QToolButton>(d, "signatur_profil_speichern")->click();
    titel("Drittes");
    auto* meldung = d->findChild<QLabel*>("meldung");
    ASSERT_TRUE(meldung);
    EXPECT_EQ(meldung->text(), "Signaturprofile ließen sich nicht speichern");
    // "Zweites" is left from before and "Drittes" was added despite the failed save, which makes
    // two entries.
    EXPECT_EQ(element<QToolButton>(d, "signatur_profil")->menu()->actions().size(), 2);
}

TEST_F(SignierenDialogTest, AbgebrocheneUnterschriftLaesstDieGrafik) {
    QTemporaryDir unterschriften;
    QDialog* d = oeffnen({.zertifikate = zwei, .unterschriften = UnterschriftenSpeicher(unterschriften.path())});
    ASSERT_TRUE(d);
    element<QPushButton>(d, "signatur_grafik_unterschrift")->click();
    // An empty store opens the pad at once; cancelling it changes nothing.
    QDialog* pad = test::offenerDialog("unterschrift_zeichnen");
    ASSERT_TRUE(pad);
    pad->reject();
    // The cancelled pad is handled asynchronously and may rebuild the content, so the button is
    // searched again in each round instead of being kept.
    ASSERT_TRUE(test::warteBis([&] {
        test::ereignisseAbarbeiten();
        auto* k = d->findChild<QPushButton*>("signatur_grafik_name");
        return k && k->isChecked();
    }));
    EXPECT_FALSE(element<QPushButton>(d, "signatur_grafik_unterschrift")->isChecked());
    // A chip switches its flag; the preview follows.
    element<QPushButton>(d, "signatur_aussteller")->click();
    auto* vorschau = dynamic_cast<SignaturVorschau*>(neu(d, "signatur_vorschau"));
    ASSERT_TRUE(vorschau);
    EXPECT_TRUE(vorschau->daten().stil.aussteller);
    // The first store certificate is chosen on opening, so its issuer appears in the preview.
    EXPECT_EQ(vorschau->daten().aussteller, "CA Eins");
    const auto w = bestaetigen(d, antwort);
    ASSERT_TRUE(w);
    EXPECT_EQ(w->stil.grafik, SignaturGrafik::name);
    EXPECT_TRUE(w->stil.aussteller);
}

TEST_F(SignierenDialogTest, TitelAbfrageNimmtNurNichtLeeres) {
    auto t = werkzeug_dialoge::_profilTitelErfragen(&fenster, "Vorschlag");
    QDialog* d = test::offenerDialog("signatur_profil_titel_dialog");
    ASSERT_TRUE(d);
    auto* feld = element<QLineEdit>(d, "signatur_profil_titel");
    EXPECT_EQ(feld->text(), "Vorschlag");
    // Blanks alone count as empty: OK leaves the prompt open. With " Gut " the Enter key confirms,
    // and the blanks around the title are cut off.
    feld->setText("   ");
    element<QPushButton>(d, "signatur_profil_titel_ok")->click();
    EXPECT_TRUE(d->isVisible());
    feld->setText(" Gut ");
    QTest::keyClick(feld, Qt::Key_Return);
    EXPECT_EQ(warteAuf(t), std::optional<QString>("Gut"));
}

// The preview paints the stamp's layout: ink of the stamp inside the box,
// and a picture only where the layout puts the graphic.
TEST(SignaturVorschau, MaltDasAufbauBild) {
    // One plain colour makes the picture easy to tell from the stamp's text at a single pixel.
    QImage bild(40, 20, QImage::Format_RGB32);
    bild.fill(Qt::red);
    QByteArray png;
    QBuffer puffer(&png);
    puffer.open(QIODevice::WriteOnly);
    bild.save(&puffer, "PNG");
    SignaturVorschau v({.stil = {.grafik = SignaturGrafik::bild, .bildDatei = png},
                        .name = "Erika",
                        .zeit = QDateTime(QDate(2026, 3, 5), QTime(9, 0), Qt::UTC)});
    // The height follows from the width: 400 pixels give 120, which is twice the 60 units of the
    // layout's height.
    v.resize(400, v.heightForWidth(400));
    EXPECT_EQ(v.height(), 120);
    const QImage aus = v.grab().toImage();
    // The layout counts y from the bottom, the image from the top, hence the 60 minus y below. A
    // graphic with y 10 and h 20 would have its centre in pixel row (60 - 10 - 10) * 2 = 80.
    const auto g = v.aufbau().grafik;
    ASSERT_TRUE(g);
    // Scale 2: the picture's centre is red, the text column has dark ink.
    EXPECT_EQ(aus.pixelColor(int((g->x + g->w / 2) * 2), int((60 - g->y - g->h / 2) * 2)), QColor(Qt::red));
    // Counts dark pixels in the right half. Pure red has a lightness of about 127, so the limit of
    // 120 keeps the picture's colour out of the count.
    int tinte = 0;
    for (int y = 0; y < aus.height(); ++y)
        for (int x = 200; x < aus.width(); ++x)
            tinte += aus.pixelColor(x, y).lightness() < 120;
    EXPECT_GT(tinte, 30);
}

// "Bild" asks for a picture only while the style has none; cancelling
// keeps the graphic, and the picture stays with the style when another
// graphic is chosen.
TEST_F(SignierenDialogTest, BildWaehlenUndBehalten) {
    test::WaehlerAttrappe waehler;
    QTemporaryDir dateien;
    QImage bild(30, 10, QImage::Format_RGB32);
    bild.fill(Qt::red);
    ASSERT_TRUE(bild.save(dateien.filePath("stempel.png")));
    // The first request is answered as cancelled, the second with the picture.
    waehler.oeffnenAntworten << std::nullopt << QList<GewaehlteDatei>{test::gewaehlt(dateien.filePath("stempel.png"))};
    QDialog* d = oeffnen({.zertifikate = zwei});
    ASSERT_TRUE(d);
    // Waits until the button with this key is the checked one, looking it up again each time
    // because a rebuild may have replaced it.
    auto warteAufRahmen = [&](const char* schluessel) {
        return test::warteBis([&] {
            test::ereignisseAbarbeiten();
            auto* k = d->findChild<QPushButton*>(schluessel);
            return k && k->isChecked();
        });
    };
    element<QPushButton>(d, "signatur_grafik_bild")->click();
    ASSERT_TRUE(warteAufRahmen("signatur_grafik_name"));
    EXPECT_EQ(d->findChild<QPushButton*>("signatur_anderes_bild"), nullptr);
    element<QPushButton>(d, "signatur_grafik_bild")->click();
    ASSERT_TRUE(warteAufRahmen("signatur_grafik_bild"));
    EXPECT_TRUE(element(d, "signatur_anderes_bild"));
    // Both clicks have asked, since the style still had no picture after the cancelled request.
    EXPECT_EQ(waehler.anfragen.size(), 2);
    element<QPushButton>(d, "signatur_grafik_keine")->click();
    ASSERT_TRUE(warteAufRahmen("signatur_grafik_keine"));
    // Back to the picture without asking again.
    element<QPushButton>(d, "signatur_grafik_bild")->click();
    ASSERT_TRUE(warteAufRahmen("signatur_grafik_bild"));
    EXPECT_EQ(waehler.anfragen.size(), 2);
    const auto w = bestaetigen(d, antwort);
    ASSERT_TRUE(w);
    EXPECT_EQ(w->stil.grafik, SignaturGrafik::bild);
    // The style holds the bytes of the file as they are, not a newly encoded picture.
    EXPECT_EQ(w->stil.bildDatei, test::gewaehlt(dateien.filePath("stempel.png")).daten);
}
