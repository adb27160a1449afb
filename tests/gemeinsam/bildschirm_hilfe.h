#pragma once
// Shared set-up of the screen tests: settings at their defaults with the
// German interface, and a way to let posted events (deferred deletes,
// language refreshes) run.

#include "kern/einstellungen.h"
#include "gemeinsam/engine_hilfe.h"
#include "l10n/sprache.h"
#include "main.h"
#include "screens/arbeitsbereich.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QEvent>
#include <QTest>
#include <QTextDocument>
#include <QWidget>
#include <gtest/gtest.h>

namespace velmor::test {

// What a label or tool tip shows of `text`: the text itself, or what Qt
// makes of it as rich text.
inline QString gezeigterText(const QString& text, Qt::TextFormat format = Qt::AutoText) {
    if (format == Qt::PlainText || (format == Qt::AutoText && !Qt::mightBeRichText(text)))
        return text;
    QTextDocument d;
    d.setHtml(text);
    return d.toPlainText();
}

inline void einstellungenZuruecksetzen() {
    Einstellungen& e = Einstellungen::instanz();
    e.autor = QStringLiteral("Tester");
    e.farbe = Einstellungen::standardFarbe;
    e.markerFarbe = Einstellungen::standardMarkerFarbe;
    e.breite = 2.0;
    e.schriftgroesse = 12.0;
    e.zuletzt.clear();
    e.stile.clear();
    e.sitzung.clear();
    e.updateGeprueft.reset();
    e.sprache = QStringLiteral("de");
    e.darstellung = QStringLiteral("system");
    e.nachtmodus = false;
    e.formularErkennenBeimOeffnen = false;
    e.vorschauStufe = 2;
    e.scanQuelle = QStringLiteral("glas");
    e.scanFarbe = QStringLiteral("farbe");
    e.scanDpi = 300;
    Sprache::setzeGewaehlt(e.sprache);
}

// The visible top-level dialog named `name`, once it is there; nullptr when
// none shows up in time.
inline QDialog* offenerDialog(const QString& name) {
    QDialog* gefunden = nullptr;
    warteBis([&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == name && w->isVisible())
                gefunden = qobject_cast<QDialog*>(w);
        return gefunden != nullptr;
    });
    return gefunden;
}

// Lets posted events run: queued slots, language refreshes, deferred deletes.
inline void ereignisseAbarbeiten() {
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// Whether the top-level dialog named `name` shows now, once the posted
// events have run: for a dialog that must not appear, asked after the
// command that could have opened it has ended, instead of waiting out the
// time a dialog that does appear may take.
inline bool dialogSichtbar(const QString& name) {
    ereignisseAbarbeiten();
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == name && w->isVisible() && qobject_cast<QDialog*>(w))
            return true;
    return false;
}

// Builds the application into `fenster` as the host does, in a window of
// desktop size, and waits until it is on screen. The settings file is
// written first, since the start loads it.
inline void appInFenster(QWidget& fenster, const QStringList& argumente = {}) {
    Einstellungen::instanz().speichern();
    fenster.resize(1280, 860);
    appStarten(&fenster, argumente);
    fenster.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&fenster));
}

class BildschirmTest : public ::testing::Test {
protected:
    void SetUp() override { einstellungenZuruecksetzen(); }
    void TearDown() override {
        // appStarten made the workspace bring up its page; later tests of
        // the workspace model expect none.
        Arbeitsbereich::setzeSeitenBauer({});
        einstellungenZuruecksetzen();
        ereignisseAbarbeiten();
    }
};

}  // namespace velmor::test
