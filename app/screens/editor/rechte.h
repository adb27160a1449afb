#pragma once
// The permissions of the opened file as a command asks them: before its
// dialog takes any input, so that nothing typed is lost to a refusal.

namespace velmor {

class EditorKontext;

namespace editor_rechte {

// True when the file may be changed; otherwise false, with the reason in
// the message bar.
bool aendern(EditorKontext& k);
// True when comments may be added and forms filled in; otherwise false,
// with the reason in the message bar.
bool kommentieren(EditorKontext& k);

}  // namespace editor_rechte
}  // namespace velmor
