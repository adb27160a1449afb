// The disposal wrapper: the objects it was handed go when the dialog goes,
// in list order and each once, however the dialog was closed.

#include "widgets/freigeben.h"

#include "gemeinsam/engine_hilfe.h"

#include <QDialog>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace velmor;

namespace {

// A dialog whose content sits in a Freigeben with `anzahl` objects; every
// disposal is recorded by the object's name.
struct DialogMitObjekten {
    QPointer<QDialog> dialog;
    QPushButton* ok = nullptr;
    QStringList freigegeben;

    explicit DialogMitObjekten(int anzahl) {
        dialog = new QDialog;
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        QList<QObject*> objekte;
        for (int i = 0; i < anzahl; ++i) {
            auto* o = new QObject;
            o->setObjectName(QStringLiteral("objekt%1").arg(i));
            QObject::connect(o, &QObject::destroyed, [this, name = o->objectName()] { freigegeben << name; });
            objekte << o;
        }
        auto* inhalt = new QWidget;
        ok = new QPushButton(QStringLiteral("OK"), inhalt);
        QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
        auto* layout = new QVBoxLayout(dialog);
        layout->addWidget(new Freigeben(objekte, inhalt));
        dialog->open();
    }

    bool geschlossen() {
        return test::warteBis([&] { return dialog.isNull(); });
    }
};

}  // namespace

TEST(Freigeben, KnopfUndEscapeGebenGleichFrei) {
    DialogMitObjekten perKnopf(2);
    EXPECT_TRUE(perKnopf.freigegeben.isEmpty());
    QTest::mouseClick(perKnopf.ok, Qt::LeftButton);
    ASSERT_TRUE(perKnopf.geschlossen());
    EXPECT_EQ(perKnopf.freigegeben, (QStringList{"objekt0", "objekt1"}));

    DialogMitObjekten perEscape(2);
    QTest::keyClick(perEscape.dialog, Qt::Key_Escape);
    ASSERT_TRUE(perEscape.geschlossen());
    EXPECT_EQ(perEscape.freigegeben, (QStringList{"objekt0", "objekt1"}));

    DialogMitObjekten perFenster(1);
    perFenster.dialog->close();
    ASSERT_TRUE(perFenster.geschlossen());
    EXPECT_EQ(perFenster.freigegeben, QStringList{"objekt0"});
}

TEST(Freigeben, LeereListeGibtNichtsFrei) {
    DialogMitObjekten leer(0);
    auto* inhalt = leer.dialog->findChild<Freigeben*>()->inhalt();
    EXPECT_EQ(inhalt, leer.ok->parentWidget());
    leer.dialog->reject();
    ASSERT_TRUE(leer.geschlossen());
    EXPECT_TRUE(leer.freigegeben.isEmpty());
}
