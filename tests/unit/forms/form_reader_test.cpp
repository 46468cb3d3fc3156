/*
 * Runs the form reader on the program's own window description and on short texts made up here. A
 * form publishes its fields and handlers by name, then reads its text, which creates the
 * components, fills the published pointers and sets the properties; a fault ends the reading with
 * an `EReadError` that says what is wrong. The fixture resets the fake platform and points the
 * globals at a new application for each test, so recorded timer calls start from nothing.
 */
#include <gtest/gtest.h>

#include "UMain.h"
#include "fake/fake_platform.h"
#include "forms/Application.h"
#include "forms/FormReader.h"
#include "forms/JPEG.h"
#include "forms/SysUtils.h"

namespace {

class ReaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fake::Reset();
    Application = &app_;
    // The global would otherwise still hold the address of an earlier test's form.
    Form1 = nullptr;
    app_.Initialize();
  }
  // Components go while `app_` is still whole, before the fixture's own members are destroyed.
  void TearDown() override { app_.DestroyComponents(); }
  TApplication app_;
};

TEST_F(ReaderTest, TheWindowDescriptionGivesEveryProperty) {
  Application->CreateForm(Form1);
  ASSERT_NE(Form1, nullptr);
  EXPECT_EQ(Form1->Name(), "Form1");
  EXPECT_EQ(Form1->Caption, "Zorbu/Merovac");
  EXPECT_EQ(Form1->ClientWidth, 262);
  EXPECT_EQ(Form1->ClientHeight, 223);
  EXPECT_EQ(Form1->Color, clBtnFace);
  EXPECT_EQ(Form1->Position, TPosition::poDesktopCenter);
  EXPECT_EQ(Form1->BorderStyle, TBorderStyle::bsNone);
  EXPECT_EQ(Form1->Font.Name, "MS Sans Serif");
  EXPECT_EQ(Form1->Font.Height, -11);
  EXPECT_FALSE(Form1->Font.Bold);
  EXPECT_EQ(Form1->Font.Color, clWindowText);
  EXPECT_TRUE(Form1->OnCreate);
  EXPECT_TRUE(Form1->OnShow);

  ASSERT_NE(Form1->Image1, nullptr);
  EXPECT_EQ(Form1->Image1->Owner(), Form1);
  // The image fills the client area, 262 by 223, while the picture below keeps its own size of 263
  // by 226.
  EXPECT_EQ(Form1->Image1->BoundsRect().right, 262);
  EXPECT_EQ(Form1->Image1->BoundsRect().bottom, 223);
  EXPECT_EQ(Form1->Image1->Align, TAlign::alClient);
  TGraphic* picture = Form1->Image1->Picture.Graphic();
  ASSERT_NE(picture, nullptr);
  EXPECT_EQ(picture->Width(), 263);
  EXPECT_EQ(picture->Height(), 226);
  // The size was read just above, so it has to come from the file's header without decoding the
  // pixels.
  EXPECT_FALSE(static_cast<TJPEGImage*>(picture)->Decoded()) << "decoded before the first paint";

  ASSERT_NE(Form1->Label1, nullptr);
  EXPECT_EQ(Form1->Label1->Left, 140);
  EXPECT_EQ(Form1->Label1->Top, 192);
  EXPECT_EQ(Form1->Label1->Caption, "Waiting....");
  EXPECT_EQ(Form1->Label1->Font.Height, -16);
  EXPECT_TRUE(Form1->Label1->Font.Bold);
  EXPECT_EQ(Form1->Label1->Font.Color, clCaptionText);
  EXPECT_FALSE(Form1->Label1->ParentFont);
  EXPECT_TRUE(Form1->Label1->Transparent);
  EXPECT_EQ(Form1->Label1->Cursor, TCursor::crHourGlass);

  ASSERT_NE(Form1->Timer1, nullptr);
  EXPECT_FALSE(Form1->Timer1->Enabled());
  EXPECT_EQ(Form1->Timer1->Interval(), 1000u);
  // The timer is disabled in the description, so reading it must not arm anything on the platform.
  EXPECT_TRUE(fake::P().set_timer_calls.empty());

  // Sized to its text when first shown, in the fake's font:
  // 11 * (7 * 16 + 5) / 11 wide, 19 high.
  Form1->Show(plat::ShowState::Normal);
  // The caption has 11 characters and the font is 16 high: 7 * 16 + 5 is 117, times 11 and divided
  // by 11 is 117 again.
  EXPECT_EQ(Form1->Label1->Width, 117);
  EXPECT_EQ(Form1->Label1->Height, 19);
}

// A form that reads whatever description the test gives it.
class TTestForm : public TForm {
 public:
  TLabel* Label1 = nullptr;
  TTimer* Timer1 = nullptr;
  // Does nothing; it exists so that `OnTimer = Tick` has a handler to find.
  void Tick(TObject*) {}
  // Names are published before the text is read, because the reader looks up components and
  // handlers while it goes. In the other order, even a correct description would fail.
  TTestForm(TComponent* owner, std::string_view text) : TForm(owner) {
    PublishField("Label1", &Label1);
    PublishField("Timer1", &Timer1);
    PublishMethod("Tick", &TTestForm::Tick);
    ReadDescriptionText(text);
  }
  const char* ClassName() const override { return "TTestForm"; }
};

// The reading happens in the constructor, so a faulty text shows as an exception from it. Most
// messages carry the line of the fault; for `Tock` that is 3, the line of the property, not that
// of its object.
TEST_F(ReaderTest, MalformedDescriptionsAreErrorsThatNameTheFault) {
  const struct {
    const char* text;
    const char* message;
  } cases[] = {
      {"object F: TTestForm\n  Bogus = 1\nend\n", "line 2: TTestForm has no property Bogus"},
      {"object F: TTestForm\n  object Label1: TButton\n  end\nend\n", "line 2: unknown class TButton"},
      {"object F: TTestForm\n  object Timer1: TTimer\n    OnTimer = Tock\n  end\nend\n",
       "line 3: TTestForm has no handler Tock"},
      {"object F: TTestForm\n  object Label2: TLabel\n  end\nend\n", "line 2: TTestForm has no component Label2"},
      {"object F: TTestForm\n  object Label1: TTimer\n  end\nend\n", "line 2: Label1 is not a TTimer"},
      {"object F: TOther\nend\n", "line 1: the description is of TOther, not TTestForm"},
      {"object F: TTestForm\n  Caption = 'open\nend\n", "line 2: unterminated string"},
      {"object F: TTestForm\n  ClientWidth = 'wide'\nend\n", "line 2: an integer was expected"},
      {"object F: TTestForm\n  Color = clPuce\nend\n", "line 2: unknown colour clPuce"},
      {"object F: TTestForm\n  Caption = 'x'\n", "'end' of F is missing"},
      {"object F: TTestForm\nend\nend\n", "line 3: text after the last 'end'"},
      {"object F: TTestForm\n  object Label1: TLabel\n    Font.Style = [fsWavy]\n  end\nend\n",
       "line 3: unsupported font style fsWavy"},
      {"object F: TTestForm\n  object Label1: TLabel\n    Picture.File = 'x.jpg'\n  end\nend\n",
       "line 3: TLabel has no property Picture.File"},
  };
  for (const auto& c : cases) {
    try {
      TTestForm form(nullptr, c.text);
      // Records a failure without throwing, so the handler below is entered only for the reader's
      // own error.
      ADD_FAILURE() << "accepted: " << c.text;
    } catch (const EReadError& e) {
      // Searches for a part of the message, so the reader may put other words around it.
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what() << "\nwanted: " << c.message;
    }
  }
}

TEST_F(ReaderTest, ValuesOfEveryKindAreRead) {
  TTestForm form(nullptr,
                 "object F: TTestForm\n"
                 "  Caption = 'it''s'#65 +\n    'B' // a comment\n"
                 "  Color = $00FF8000\n"
                 "  Left = -5\n"
                 "  object Label1: TLabel\n"
                 "    Caption = 'Changed'\n"
                 "    Font.Style = [fsBold]\n"
                 "    Font.Height = -20\n"
                 "  end\n"
                 "  object Timer1: TTimer\n"
                 "    Interval = 250\n"
                 "    OnTimer = Tick\n"
                 "  end\n"
                 "end\n");
  // The doubled quote gives one quote, `#65` is the character A, and `+` joins the string on the
  // next line: `it's`, A, B.
  EXPECT_EQ(form.Caption, "it'sAB");
  EXPECT_EQ(form.Color, 0x00FF8000);
  EXPECT_EQ(form.Left, -5);
  ASSERT_NE(form.Label1, nullptr);
  EXPECT_EQ(form.Label1->Caption, "Changed");
  EXPECT_TRUE(form.Label1->Font.Bold);
  // An enabled timer with a handler is armed once the description is read.
  ASSERT_NE(form.Timer1, nullptr);
  // `Enabled` is not in the text, so the timer is on by default. Exactly one call shows that it
  // was not armed once for the interval and again for the handler.
  ASSERT_EQ(fake::P().set_timer_calls.size(), 1u);
  EXPECT_EQ(fake::P().set_timer_calls[0].second, 250u);
}

}  // namespace
