// A program with one window holding two text entry fields, one above the other. Its
// test hook: Return in a field writes both fields' state to the file VELMORA_EDIT_LOG
// names, one line each,
//   field <n> <caret> <anchor> <x of each caret stop in the window> | <text in UTF-8>
// followed by "commit"; Escape quits.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "Fennik/App/CApp.h"
#include "Fennik/App/CAppMac.h"
#include "Fennik/Images/CImNav.h"
#include "Fennik/Images/CImage.h"
#include "Fennik/Widgets/CBackdrop.h"
#include "Fennik/Widgets/CBackdropWindowRoot.h"
#include "Fennik/Widgets/CTxEdWidget.h"

namespace {

// Encodes each element of the string by itself, in one, two or three bytes by its value: 0xE9
// takes the middle branch and gives C3 A9, 0x20AC the last and gives E2 82 AC. An empty string
// gives an empty result.
std::string Utf8(const fCString& text)
{
    std::string out;
    for (int32_t i = 0; i < text.GetLength(); ++i) {
        const uint32_t u = text[i];
        if (u < 0x80) {
            out += char(u);
        } else if (u < 0x800) {
            out += char(0xC0 | (u >> 6));
            out += char(0x80 | (u & 0x3F));
        } else {
            out += char(0xE0 | (u >> 12));
            out += char(0x80 | ((u >> 6) & 0x3F));
            out += char(0x80 | (u & 0x3F));
        }
    }
    return out;
}

class CTextEditApp : public CApp
{
public:
    error Initialize(const fCString&) override
    {
        CBackdropWindowRoot::MakeBackdropTheDefaultRoot();
        auto* root = new CBackdrop;
        if (error err = CreateMainWindow(root, -1, 6, fCRPoint(400, 160), fCRPoint(-1, -1), nullptr, 1)) {
            // When the window can't be created, the root is still this method's to free.
            delete root;
            return err;
        }
        mFields[0] = AddField(root, 20, 20);
        mFields[1] = AddField(root, 20, 90);
        root->Invalidate(1);
        ResumeHeartbeat();
        return kNoErr;
    }

    // The sender isn't checked, so a commit in either field logs both. The base class gets every
    // message afterwards, and its result is the one returned.
    int32_t SendMessage(MessageID id, void* sender, int64_t arg) override
    {
        if (id == kMsgTextCommit)
            Log();
        if (id == kMsgTextCancel)
            QuitCommand();
        return CApp::SendMessage(id, sender, arg);
    }

private:
    static CTxEdWidget* AddField(CBackdrop* root, int32_t x, int32_t y)
    {
        auto* field = new CTxEdWidget;
        auto* plate = new CImage(300, 40);
        // The temporary navigator is destroyed at the end of this statement, before the field is
        // given the plate.
        CImNav(plate).Fill(CPixel(0xFFFFFFFFu));
        field->SetImage(plate, 1, 0);
        field->SetFontPixelHeight(22, 0, 0);
        field->SetVisible(1, 0);
        root->AddChild(field, 0);
        field->SetPosition(x, y, 0);
        return field;
    }

    void Log()
    {
        const char* path = std::getenv("VELMORA_EDIT_LOG");
        // Append mode keeps the blocks of earlier commits. With the variable unset or the file not
        // opening, nothing is logged and the program carries on.
        FILE* file = path ? std::fopen(path, "a") : nullptr;
        if (!file)
            return;
        for (int32_t n = 0; n < 2; ++n) {
            CTxEdWidget* f = mFields[n];
            std::fprintf(file, "field %d %d %d", int(n + 1), int(f->Caret()), int(f->Anchor()));
            // Caret stops count from the text part's left edge, so that edge is converted to
            // window coordinates once and added to each stop: an edge at 24 and a stop of 10 print
            // 34.
            fCPoint origin(f->TextPart().GetRect().left, 0);
            f->LocalToRoot(origin);
            for (int32_t stop : f->CaretStops())
                std::fprintf(file, " %d", int(origin.x + stop));
            std::fprintf(file, " | %s\n", Utf8(f->String()).c_str());
        }
        std::fprintf(file, "commit\n");
        std::fclose(file);
    }

    // Null until Initialize has made the window; Log uses both without a check.
    CTxEdWidget* mFields[2] = {nullptr, nullptr};
};

CTextEditApp gTextEditApp;

} // namespace

int main(int argc, char** argv)
{
    return CAppMac::Main(&gTextEditApp, argc, argv);
}
