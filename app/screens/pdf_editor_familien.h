/*
 * Bundles the command groups of a PDF editor into one object, so that they are created and
 * destroyed together. Each group is built from the same EditorKontext, which is their common way
 * to the editor. Code that creates, destroys or reaches into the bundle needs this header, while a
 * mere declaration of the nested type does without all the includes.
 */
#pragma once
// The command families of one editor, made with it and ended with it.

#include "screens/pdf_editor.h"

#include "screens/editor/suche.h"
#include "screens/editor/kommentare.h"
#include "screens/editor/formular.h"
#include "screens/editor/lesezeichen.h"
#include "screens/editor/schwaerzen.h"
#include "screens/editor/objekte.h"
#include "screens/editor/stempel.h"
#include "screens/editor/einfuegen.h"
#include "screens/editor/navigation.h"
#include "screens/editor/darstellung.h"
#include "screens/editor/seiten.h"
#include "screens/editor/speichern.h"
#include "screens/editor/leseansicht.h"
#include "screens/editor/menue.h"
#include "screens/editor/werkzeuge.h"
#include "screens/editor/seitenebenen.h"
#include "screens/editor/seitentext.h"
#include "screens/editor/seitenleiste.h"
#include "screens/editor/struktur.h"
#include "screens/editor/kommentar_austausch.h"
#include "screens/editor/druck.h"
#include "screens/editor/vorlesen.h"
#include "screens/editor/gestalten.h"
#include "screens/editor/schuetzen.h"
#include "screens/editor/seitenbefehle.h"
#include "screens/editor/signieren.h"
#include "screens/editor/signaturen.h"
#include "screens/editor/seitenwerkzeuge.h"
#include "screens/editor/dateibefehle.h"
#include "screens/editor/exportieren.h"
#include "screens/editor/analyse.h"
#include "screens/editor/netzdruck.h"

namespace velmor {

// A nested type defined outside its class, so pdf_editor.h has to come first with the declaration.
// A new family needs its include, an initialiser and a member, the latter two at the same place in
// their lists.
struct PdfEditor::Familien {
    // The families come into being one after another. While one constructor runs, those further
    // down do not exist yet, so it must not reach for them through k: suche, the first, can use
    // none of the others.
    explicit Familien(EditorKontext& k)
        : suche(k),
          kommentare(k),
          formular(k),
          lesezeichen(k),
          schwaerzen(k),
          objekte(k),
          stempel(k),
          einfuegen(k),
          navigation(k),
          darstellung(k),
          seiten(k),
          speichern(k),
          leseansicht(k),
          menue(k),
          werkzeuge(k),
          seitenEbenen(k),
          seitentext(k),
          seitenleiste(k),
          struktur(k),
          kommentarAustausch(k),
          druck(k),
          vorlesen(k),
          gestalten(k),
          schuetzen(k),
          seitenbefehle(k),
          signieren(k),
          signaturen(k),
          seitenwerkzeuge(k),
          dateibefehle(k),
          exportieren(k),
          analyse(k),
          netzdruck(k) {}

    // The order of these members, not that of the initialiser list, decides the construction.
    // Destruction runs backwards, from netzdruck to suche, so a family may still rely on those
    // above it while it ends.
    EditorSuche suche;
    EditorKommentare kommentare;
    EditorFormular formular;
    EditorLesezeichen lesezeichen;
    EditorSchwaerzen schwaerzen;
    EditorObjekte objekte;
    EditorStempel stempel;
    EditorEinfuegen einfuegen;
    EditorNavigation navigation;
    EditorDarstellung darstellung;
    EditorSeiten seiten;
    EditorSpeichern speichern;
    EditorLeseansicht leseansicht;
    EditorMenue menue;
    EditorWerkzeuge werkzeuge;
    EditorSeitenEbenen seitenEbenen;
    EditorSeitentext seitentext;
    EditorSeitenleiste seitenleiste;
    EditorStruktur struktur;
    EditorKommentarAustausch kommentarAustausch;
    EditorDruck druck;
    EditorVorlesen vorlesen;
    EditorGestalten gestalten;
    EditorSchuetzen schuetzen;
    EditorSeitenbefehle seitenbefehle;
    EditorSignieren signieren;
    EditorSignaturen signaturen;
    EditorSeitenwerkzeuge seitenwerkzeuge;
    EditorDateibefehle dateibefehle;
    EditorExportieren exportieren;
    EditorAnalyse analyse;
    EditorNetzdruck netzdruck;
};

}  // namespace velmor
