/*
 * Sends the settings of three real tools through a whole document and back. ToolController owns
 * the tools and answers the document code's calls to write and read their settings. Write and Load
 * turn a controller into bytes and bytes into a controller, so the test can carry state from one
 * controller to a second only as document bytes.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "Fennik/Core/fCArray.h"
#include "Fennik/Files/fCMemFile.h"
#include "tests/painting/DocumentTestSupport.h"
#include "tools/COilPaintNew.h"
#include "tools/CPaletteKnifeNew.h"
#include "tools/CPencilNew.h"
#include "tools/CToolBase.h"
#include "tools/CToolProperty.h"

namespace {

// The controller's tool list as documents meet it: every tool writes its own
// settings record and reads back the record of its id.
class ToolController : public doctest::FakeController
{
public:
    ToolController()
    {
        mOwned.emplace_back(new COilPaintNew);
        mOwned.emplace_back(new CPencilNew);
        mOwned.emplace_back(new CPaletteKnifeNew);
        for (auto& tool : mOwned) {
            // Both controllers start from the same reset settings, so only the values a test
            // changes can tell them apart.
            tool->ResetSettings();
            mTools.Add(tool.get());
        }
    }

    CToolBase* Tool(int32_t id) { return FindToolByID(mTools, id); }

    int32_t GetToolCount() const override { return int32_t(mOwned.size()); }
    error WriteToolSettings(int32_t index, fCStream& stream) override
    {
        // Writing goes by position in mOwned, reading by tool id; index is unchecked and must lie
        // in 0..GetToolCount() - 1.
        return mOwned[size_t(index)]->WriteSettings(&stream);
    }
    error ReadToolSettings(int32_t id, fCStream& stream) override
    {
        CToolBase* tool = Tool(id);
        return tool ? tool->ReadSettings(&stream) : kErrInvalidFile;
    }

private:
    // Declared before mTools, so the list of borrowed pointers is destroyed before the tools it
    // points to.
    std::vector<std::unique_ptr<CToolBase>> mOwned;
    fCArray<CToolBase*> mTools;
};

std::vector<uint8_t> Write(ToolController& controller)
{
    sDocumentCanvas view;
    DescribeCanvas(controller.canvas, view);
    fCMemFile memory;
    // EXPECT rather than ASSERT, which cannot be used in a function that returns a value; a
    // failure is recorded and the helper runs on.
    EXPECT_EQ(WriteDocument(controller, view, memory, nullptr, nullptr), kNoErr);
    std::vector<uint8_t> bytes(size_t(memory.GetSize()));
    memory.Rewind();
    EXPECT_EQ(memory.ReadBytes(bytes.data(), int64_t(bytes.size())), kNoErr);
    return bytes;
}

error Load(ToolController& controller, const std::vector<uint8_t>& bytes)
{
    CMemBlock block(uint32_t(bytes.size()), 0);
    std::memcpy(block.data, bytes.data(), bytes.size());
    fCMemFile memory(&block);
    CProjectInfo project;
    project.name = u"tools";
    return LoadDocument(controller, project, memory);
}

} // namespace

// A document keeps every tool's settings: a painter reopening a painting finds the
// brushes as they left them.
TEST(DocumentToolSettings, RealToolsComeBackFromADocument)
{
    ToolController saved;
    saved.project.name = u"tools";
    ASSERT_EQ(saved.NewPainting(120, 90), kNoErr);
    saved.Tool(4900)->SetSize(0.7f);
    saved.Tool(4900)->SetProperty(kPropLoading, 0.3f);
    saved.Tool(4901)->SetSize(0.2f);
    saved.Tool(4901)->SetProperty(kPropLean, 0.6f);
    saved.Tool(4905)->SetProperty(kPropKnifeMode, 2.0f);
    const std::vector<uint8_t> bytes = Write(saved);

    ToolController opened;
    // Deliberately unlike the saved 120 by 90 canvas, so the opened controller does not start out
    // matching the document.
    ASSERT_EQ(opened.NewPainting(60, 60), kNoErr);
    ASSERT_EQ(Load(opened, bytes), kNoErr);
    // Tool 4905 was given no size, so for it this compares the reset size.
    for (int32_t id : {4900, 4901, 4905}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(opened.Tool(id)->GetSize(), saved.Tool(id)->GetSize());
    }
    EXPECT_FLOAT_EQ(opened.Tool(4900)->GetProperty(kPropLoading), 0.3f);
    EXPECT_FLOAT_EQ(opened.Tool(4901)->GetProperty(kPropLean), 0.6f);
    EXPECT_FLOAT_EQ(opened.Tool(4905)->GetProperty(kPropKnifeMode), 2.0f);

    // Saving the opened painting (same name) writes the same bytes again.
    EXPECT_TRUE(Write(opened) == bytes);
}
