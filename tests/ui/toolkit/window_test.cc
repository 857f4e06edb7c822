// Windows: fragments in tab boxes, the window list and 3025, events and their weak binding,
// setters, the live language reload, and thread 0's tasks on the Qt loop.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QMouseEvent>

#include "base/framework_thread.h"
#include "ui/toolkit/box.h"
#include "ui/toolkit/combo.h"
#include "ui/toolkit/controls.h"
#include "ui/toolkit/host_widget.h"
#include "ui/toolkit/rich_edit.h"
#include "ui_sandbox.h"

namespace ui {
namespace {

using testing::OpenWindow;
using testing::TestWindow;
using testing::UiSandbox;
using testing::WaitFor;

// The skins give a main window with each control kind these tests use, two page fragments for the
// tab box and a global radio class. The sandbox starts in English, with a German table that
// translates only STRING_TITLE.
class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sandbox_.WriteTheme("global.xml", R"(<Global>
        <Class name="radio" width="60" height="20"/>
      </Global>)");
    sandbox_.WriteTheme("main/skin.xml", R"(<Window size="400,300" caption="0,0,0,30">
      <VBox name="top">
        <HBox height="30" name="caption_row"><Button name="btn_close" width="30"/></HBox>
        <Label name="title" textid="STRING_TITLE" height="30"/>
        <TabBox name="tabs" height="100"/>
        <HBox name="options" height="20">
          <Option name="o1" class="radio" group="g"/><Option name="o2" class="radio" group="g"/>
          <CheckBox name="check" width="20"/>
        </HBox>
        <Progress name="progress" height="10"/>
        <Combo name="combo" height="20"/>
        <RichEdit name="edit" height="20" wantreturnmsg="true"/>
        <Box name="hint" height="50"><Button name="inner" width="20" height="20"/></Box>
      </VBox></Window>)");
    sandbox_.WriteTheme("main/page_a.xml", R"(<Window><ListContainerElement padding="1,2,3,4">
        <Label name="label_a" text="A"/></ListContainerElement></Window>)");
    sandbox_.WriteTheme("main/page_b.xml", R"(<Window><ListContainerElement>
        <Label name="label_b" text="B"/></ListContainerElement></Window>)");
    sandbox_.Start("en", {{"en", {{"STRING_TITLE", "Title"}, {"STRING_TIP", "Tip"}}},
                          {"de", {{"STRING_TITLE", "Titel"}}}});
  }

  // Lays the window out first so that pos is current, then writes the middle point of the named
  // control into x and y. If the name is missing, x and y stay untouched; the control or null is
  // returned.
  Control* Centre(TestWindow& w, const char* name, int& x, int& y) {
    Control* c = w.FindControl(name);
    if (c) {
      w.Layout();
      x = c->pos().x + c->pos().width / 2;
      y = c->pos().y + c->pos().height / 2;
    }
    return c;
  }

  // Sends move, down and up at one point, the sequence a pointer makes. On a missing name the
  // ASSERT returns only from Click, so the calling test goes on with a recorded failure.
  void Click(TestWindow& w, const char* name) {
    int x = 0, y = 0;
    ASSERT_NE(Centre(w, name, x, y), nullptr) << name;
    w.MouseMove(x, y);
    w.MouseDown(x, y);
    w.MouseUp(x, y);
  }

  UiSandbox sandbox_;
};

TEST_F(WindowTest, LookupIsTypedAndMissingNamesYieldNone) {
  auto w = OpenWindow("main", "skin.xml");
  EXPECT_NE(w->Find<Label>("title"), nullptr);
  EXPECT_NE(w->Find<TabBox>("tabs"), nullptr);
  // Find checks the control's type. A TabBox is also found as a Box and a CheckBox as an Option,
  // but a Label is not a Button.
  EXPECT_NE(w->Find<Box>("tabs"), nullptr);
  EXPECT_EQ(w->Find<Button>("title"), nullptr);
  EXPECT_EQ(w->Find<Label>("no_such_control"), nullptr);
  EXPECT_NE(w->Find<CheckBox>("check"), nullptr);
  EXPECT_NE(w->Find<Option>("check"), nullptr);
  EXPECT_EQ(w->skin_size().width, 400);
  // caption comes from the skin's caption attribute, read as edges.
  EXPECT_EQ(w->caption(), (Edges{0, 0, 0, 30}));
}

TEST_F(WindowTest, FragmentsGoIntoATabBoxAtAnIndex) {
  auto w = OpenWindow("main", "skin.xml");
  auto* tabs = w->Find<TabBox>("tabs");
  auto a = std::make_unique<VBox>();
  ASSERT_TRUE(a->LoadFragment("main/page_a.xml"));
  // Attributes of the fragment's root element, here padding 1,2,3,4, are applied to the box that
  // loads it.
  EXPECT_EQ(a->padding(), (Edges{1, 2, 3, 4}));
  auto b = std::make_unique<VBox>();
  ASSERT_TRUE(b->LoadFragment("main/page_b.xml"));
  Control* page_a = a.get();
  Control* page_b = b.get();
  ASSERT_TRUE(tabs->AddAt(std::move(a), 0));
  // Inserting at 0 twice puts the later page first: b at 0, a at 1.
  ASSERT_TRUE(tabs->AddAt(std::move(b), 0));
  EXPECT_EQ(tabs->ItemAt(0), page_b);
  EXPECT_EQ(tabs->ItemAt(1), page_a);
  // Controls of the pages are found through the window.
  Label* label_a = w->Find<Label>("label_a");
  ASSERT_NE(label_a, nullptr);
  // label_a reports w as its window once its page sits in the tab box.
  EXPECT_EQ(label_a->window(), w.get());
  EXPECT_TRUE(tabs->SelectItem(1));
  EXPECT_TRUE(label_a->IsShown());
  EXPECT_FALSE(w->Find<Label>("label_b")->IsShown());
  w->Layout();
  // Page a's padding of 1 on the left and 2 on top moves its label off the tab box's corner by
  // those amounts.
  EXPECT_EQ(label_a->pos().x, tabs->pos().x + 1);
  EXPECT_EQ(label_a->pos().y, tabs->pos().y + 2);
  // Selecting past the last page fails and leaves the current page at 1.
  EXPECT_FALSE(tabs->SelectItem(2));
  EXPECT_EQ(tabs->current(), 1);
  // A missing fragment changes nothing.
  auto missing = std::make_unique<VBox>();
  EXPECT_FALSE(missing->LoadFragment("main/none.xml"));
  // A failed load adds no children to the box.
  EXPECT_EQ(missing->count(), 0);
}

TEST_F(WindowTest, WindowListTellsTheNewWindowAndTheOneThatIsLastAgain) {
  auto a = OpenWindow("main", "skin.xml", "A");
  auto b = OpenWindow("main", "skin.xml", "B");
  auto c = OpenWindow("main", "skin.xml", "C");
  // became_last rises each time a window becomes last on the list, whether by opening or because
  // the windows after it went away. A and B each got one when opened, and the later windows added
  // nothing.
  EXPECT_EQ(a->became_last, 1);
  EXPECT_EQ(b->became_last, 1);
  // The list keeps opening order.
  EXPECT_EQ(Toolkit::Get().windows(), (std::vector<WindowImplBase*>{a.get(), b.get(), c.get()}));
  EXPECT_EQ(Toolkit::Get().FindWindow("B"), b.get());
  // Removing a window that is not last changes no one's place.
  b->Close();
  EXPECT_EQ(a->became_last, 1);
  EXPECT_EQ(c->became_last, 1);
  EXPECT_EQ(Toolkit::Get().FindWindow("B"), nullptr);
  c->Close();
  // With B and C gone, A is last again, so its count is 2.
  EXPECT_EQ(a->became_last, 2);
  // Deleting an open window takes it off the list too.
  auto d = OpenWindow("main", "skin.xml", "D");
  d.reset();
  // Resetting d deletes a window that is still open, and A becomes last a third time.
  EXPECT_EQ(a->became_last, 3);
  EXPECT_EQ(Toolkit::Get().windows(), (std::vector<WindowImplBase*>{a.get()}));
}

TEST_F(WindowTest, ModalWindowDisablesItsOwnerUntilItCloses) {
  auto owner = OpenWindow("main", "skin.xml", "Owner");
  owner->ShowWindow();
  auto dialog = std::make_unique<TestWindow>("main", "skin.xml", "Dialog");
  dialog->SetDeleteOnClose(false);
  dialog->Create(owner.get(), "dialog");
  dialog->ShowModal();
  EXPECT_TRUE(dialog->IsVisible());
  // ShowModal disables the owner's host widget.
  EXPECT_FALSE(owner->host()->isEnabled());
  // The dialog is a child window of its owner: it must not share the owner's disabled state,
  // or the window system would drop the player's clicks on it.
  EXPECT_TRUE(dialog->host()->isEnabled());
  int clicks = 0;
  dialog->Find<Button>("btn_close")->AttachEvent(EventType::kClick, [&](const Event&) {
    ++clicks;
    return true;
  });
  dialog->Layout();
  const Rect& r = dialog->FindControl("btn_close")->pos();
  // The click goes as real Qt mouse events to the dialog's host widget, not through the test
  // helpers. The global position is mapped from the host.
  QPointF at(r.x + r.width / 2, r.y + r.height / 2);
  for (QEvent::Type type :
       {QEvent::MouseMove, QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
    QMouseEvent event(type, at, dialog->host()->mapToGlobal(at),
                      type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                      type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                      Qt::NoModifier);
    QApplication::sendEvent(dialog->host(), &event);
  }
  EXPECT_EQ(clicks, 1) << "a pointer's click reaches the modal dialog";

  // A box over the dialog: the dialog waits, its box takes input; closing each gives the input
  // back one level.
  auto box = std::make_unique<TestWindow>("main", "skin.xml", "Box");
  box->SetDeleteOnClose(false);
  box->Create(dialog.get(), "box");
  box->ShowModal();
  EXPECT_FALSE(dialog->host()->isEnabled());
  EXPECT_TRUE(box->host()->isEnabled());
  // The system close command takes the box down. Each close enables only the window directly
  // below, so the owner stays disabled until the dialog closes too.
  box->OnSysCommand(kSysCommandClose);
  EXPECT_TRUE(dialog->host()->isEnabled());
  EXPECT_FALSE(owner->host()->isEnabled());

  dialog->OnSysCommand(kSysCommandClose);
  EXPECT_FALSE(dialog->IsOpen());
  EXPECT_TRUE(owner->host()->isEnabled());
}

TEST_F(WindowTest, EventsRunControlThenBubbledThenWindowHandlersAndCanStop) {
  auto w = OpenWindow("main", "skin.xml");
  std::vector<std::string> order;
  w->Find<Button>("btn_close")->AttachEvent(EventType::kClick, [&](const Event& e) {
    order.push_back("control:" + e.sender->name());
    return true;
  });
  w->FindControl("top")->AttachBubbledEvent(EventType::kClick, [&](const Event& e) {
    order.push_back("bubbled:" + e.sender->name());
    return true;
  });
  w->AttachEvent(EventType::kClick, [&](const Event& e) {
    order.push_back("window:" + e.sender->name());
    return true;
  });
  Click(*w, "btn_close");
  EXPECT_EQ(order, (std::vector<std::string>{"control:btn_close", "bubbled:btn_close",
                                             "window:btn_close"}));
  order.clear();
  // A further control handler that returns false keeps the click from reaching the bubbled and
  // window handlers. The control's first handler still records it.
  w->Find<Button>("btn_close")->AttachEvent(EventType::kClick, [](const Event&) { return false; });
  Click(*w, "btn_close");
  EXPECT_EQ(order, std::vector<std::string>{"control:btn_close"});
  // A disabled button is not clicked.
  order.clear();
  // A disabled button raises no click at all, not even to its own handlers.
  w->Find<Button>("btn_close")->SetEnabled(false);
  Click(*w, "btn_close");
  EXPECT_TRUE(order.empty());
}

TEST_F(WindowTest, OptionsOfAGroupExcludeEachOtherAndCheckBoxesToggle) {
  auto w = OpenWindow("main", "skin.xml");
  auto* o1 = w->Find<Option>("o1");
  auto* o2 = w->Find<Option>("o2");
  auto* check = w->Find<CheckBox>("check");
  std::vector<std::string> events;
  // The CheckBox is handled as an Option here, which the typed Find allows.
  for (Option* o : {o1, o2, static_cast<Option*>(check)}) {
    o->AttachEvent(EventType::kSelect, [&](const Event& e) {
      return events.push_back("select " + e.sender->name()), true;
    });
    o->AttachEvent(EventType::kUnselect, [&](const Event& e) {
      return events.push_back("unselect " + e.sender->name()), true;
    });
  }
  Click(*w, "o1");
  Click(*w, "o2");
  // A second click on the selected o2 raises nothing, since an option in a group does not unselect
  // itself; the checkbox below toggles instead.
  Click(*w, "o2");
  EXPECT_EQ(events, (std::vector<std::string>{"select o1", "unselect o1", "select o2"}));
  EXPECT_FALSE(o1->IsSelected());
  EXPECT_TRUE(o2->IsSelected());
  events.clear();
  Click(*w, "check");
  Click(*w, "check");
  EXPECT_EQ(events, (std::vector<std::string>{"select check", "unselect check"}));
  // Selected by code without events.
  o1->Selected(true, false);
  EXPECT_TRUE(o1->IsSelected());
  EXPECT_FALSE(o2->IsSelected());
  EXPECT_EQ(events.size(), 2u);
}

TEST_F(WindowTest, MouseEnterAndLeaveFollowThePointerIntoAndOutOfABox) {
  auto w = OpenWindow("main", "skin.xml");
  std::vector<std::string> events;
  Control* hint = w->FindControl("hint");
  hint->AttachEvent(EventType::kMouseEnter,
                    [&](const Event&) { return events.push_back("enter"), true; });
  hint->AttachEvent(EventType::kMouseLeave,
                    [&](const Event&) { return events.push_back("leave"), true; });
  w->Layout();
  // The point lies 5 pixels in from the box's right edge and 40 down, inside the 50-high box.
  int x = hint->pos().x + hint->pos().width - 5, y = hint->pos().y + 40;
  w->MouseMove(x, y);
  // Onto a button inside the box: still inside the box.
  int ix = 0, iy = 0;
  Centre(*w, "inner", ix, iy);
  w->MouseMove(ix, iy);
  w->MouseMove(x, y);
  // Moving onto inner and back out raised nothing; only leaving the window ends the box's hover.
  w->MouseLeave();
  EXPECT_EQ(events, (std::vector<std::string>{"enter", "leave"}));
}

TEST_F(WindowTest, HandlersAndTasksAreDroppedOnceTheWindowIsGone) {
  auto w = OpenWindow("main", "skin.xml");
  int runs = 0;
  // The wrapped lambda runs while the window lives and returns 0 once the window is gone.
  auto weak = w->ToWeakCallback([&runs](int add) { return runs += add; });
  EXPECT_EQ(weak(2), 2);
  w->PostTask(base::kUiThread, [&runs] { runs += 10; });
  bool marker = false;
  // Tasks for kUiThread run in posting order, so once this marker has run, the window's task
  // posted before it has run too.
  base::PostTask(base::kUiThread, [&marker] { marker = true; });
  ASSERT_TRUE(WaitFor([&] { return marker; }));
  EXPECT_EQ(runs, 12);
  // This task is posted and the window is destroyed before it runs. The window's pending tasks are
  // dropped, so runs stays 12.
  w->PostTask(base::kUiThread, [&runs] { runs += 100; });
  w.reset();
  EXPECT_EQ(weak(5), 0);
  marker = false;
  base::PostTask(base::kUiThread, [&marker] { marker = true; });
  ASSERT_TRUE(WaitFor([&] { return marker; }));
  EXPECT_EQ(runs, 12);
}

TEST_F(WindowTest, AHandlerMayCloseAndDeleteItsWindow) {
  // Made with new and no owner. The shared alive flag outlives the window and turns false when the
  // window is deleted.
  auto* w = new TestWindow("main", "skin.xml");
  std::shared_ptr<bool> alive = w->alive;
  w->Create(nullptr, "self-deleting");
  w->Find<Button>("btn_close")->AttachEvent(EventType::kClick, [w](const Event&) {
    w->Close();
    return true;
  });
  Click(*w, "btn_close");
  // Right after the click, w is closed but still a live object to ask.
  EXPECT_FALSE(w->IsOpen());
  // Deleted by a posted task once the click has unwound.
  EXPECT_TRUE(WaitFor([&] { return !*alive; }));
}

TEST_F(WindowTest, ShutdownClosesOpenWindowsAndDeletesThoseThatOwnThemselves) {
  auto kept = OpenWindow("main", "skin.xml", "Kept");
  auto* owned = new TestWindow("main", "skin.xml", "Owned");
  std::shared_ptr<bool> alive = owned->alive;
  owned->Create(nullptr, "owned");
  // Shutdown closes kept, whose unique_ptr still holds it, and deletes owned, which was made with
  // new. No window is left on the list.
  Toolkit::Get().Shutdown();
  EXPECT_FALSE(*alive);
  EXPECT_FALSE(kept->IsOpen());
  EXPECT_TRUE(Toolkit::Get().windows().empty());
}

TEST_F(WindowTest, SettersChangeWhatTheControlShows) {
  auto w = OpenWindow("main", "skin.xml");
  auto* title = w->Find<Label>("title");
  EXPECT_EQ(title->text(), "Title");
  title->SetText("plain");
  EXPECT_EQ(title->text(), "plain");
  // SetText drops the text id, and SetTextId looks the key up again to bring back Title.
  EXPECT_TRUE(title->text_id().empty());
  title->SetTextId("STRING_TITLE");
  EXPECT_EQ(title->text(), "Title");
  title->SetToolTipId("STRING_TIP");
  EXPECT_EQ(title->tooltip(), "Tip");
  title->SetUserData("42");
  EXPECT_EQ(title->user_data(), "42");
  title->SetVisible(false);
  EXPECT_FALSE(title->IsShown());
  auto* progress = w->Find<Progress>("progress");
  progress->SetValue(55);
  EXPECT_EQ(progress->value(), 55);
  auto* combo = w->Find<Combo>("combo");
  // AddItem returns the new item's index, and its third argument may be left out.
  EXPECT_EQ(combo->AddItem("English", "0", "radio"), 0);
  EXPECT_EQ(combo->AddItem("Deutsch", "15"), 1);
  int selects = 0;
  combo->AttachEvent(EventType::kSelect, [&](const Event&) { return ++selects, true; });
  EXPECT_TRUE(combo->SelectItem(1));
  EXPECT_EQ(combo->text(), "Deutsch");
  EXPECT_EQ(combo->ItemData(combo->current()), "15");
  // SelectItem from code raises no kSelect. An index past the two items fails and leaves the
  // selection.
  EXPECT_EQ(selects, 0);
  EXPECT_FALSE(combo->SelectItem(5));
  // A click on the combo opens its drop list, and CloseDrop shuts it again.
  Click(*w, "combo");
  EXPECT_TRUE(combo->IsDropped());
  combo->CloseDrop();
  EXPECT_FALSE(combo->IsDropped());
}

TEST_F(WindowTest, EditReportsTypingReturnAndLostFocus) {
  auto w = OpenWindow("main", "skin.xml");
  auto* edit = w->Find<RichEdit>("edit");
  std::vector<std::string> events;
  edit->AttachEvent(EventType::kTextChange,
                    [&](const Event&) { return events.push_back("change " + edit->text()), true; });
  edit->AttachEvent(EventType::kReturn,
                    [&](const Event&) { return events.push_back("return"), true; });
  edit->AttachEvent(EventType::kKillFocus,
                    [&](const Event&) { return events.push_back("killfocus"), true; });
  // SetEditText raises no kTextChange, as the expected list has no change 100. TypedText reports
  // one change carrying the whole new text, and clearing the window's focus control raises
  // kKillFocus.
  edit->SetEditText("100");
  edit->SetFocus();
  EXPECT_TRUE(edit->IsFocused());
  edit->TypedText("1005");
  edit->PressedReturn();
  w->SetFocusControl(nullptr);
  EXPECT_EQ(events, (std::vector<std::string>{"change 1005", "return", "killfocus"}));
}

TEST_F(WindowTest, LanguageReloadRebuildsOpenWindowsWithTheNewTexts) {
  auto w = OpenWindow("main", "skin.xml");
  // on_init runs on each build of the window, so the page it adds appears again after a rebuild.
  w->on_init = [](TestWindow& self) {
    if (auto* tabs = self.Find<TabBox>("tabs")) {
      auto page = std::make_unique<VBox>();
      page->LoadFragment("main/page_a.xml");
      tabs->Add(std::move(page));
    }
  };
  EXPECT_EQ(w->init_count, 1);
  // Reloading the current language returns false and rebuilds nothing.
  EXPECT_FALSE(Toolkit::Get().ReloadLanguage("en"));
  EXPECT_EQ(w->init_count, 1);
  // Switching to German rebuilds each open window, so init_count rises to 2 and the title reads
  // Titel.
  EXPECT_TRUE(Toolkit::Get().ReloadLanguage("de"));
  EXPECT_EQ(Toolkit::Get().language(), "de");
  EXPECT_EQ(w->init_count, 2);
  EXPECT_EQ(w->Find<Label>("title")->text(), "Titel");
  // Built anew: the page the initialisation inserts is there again.
  EXPECT_NE(w->Find<Label>("label_a"), nullptr);
}

TEST(QtLoopTest, ThreadZeroRunsPostedDelayedAndRepeatedTasksInOrder) {
  std::vector<int> order;
  // Delayed tasks run by due time, whatever thread posted them. 3 with delay 20000 runs before 4
  // with 40000, and both run after the undelayed 1 and 2.
  base::PostTask(
      base::kUiThread, [&] { order.push_back(3); }, 20000);
  base::PostTask(base::kUiThread, [&] { order.push_back(1); });
  base::PostTask(base::kUiThread, [&] { order.push_back(2); });
  int repeats = 0;
  // The last argument limits the runs. repeats reaches 3 and is still 3 after the task at 30000
  // has run.
  base::PostTask(
      base::kUiThread, [&] { ++repeats; }, 1000, 3);
  // From another thread, as the worker posts.
  std::thread other([&] {
    base::PostTask(
        base::kUiThread, [&] { order.push_back(4); }, 40000);
  });
  other.join();
  ASSERT_TRUE(WaitFor([&] { return order.size() == 4 && repeats == 3; }));
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 4}));
  bool later = false;
  base::PostTask(
      base::kUiThread, [&] { later = true; }, 30000);
  ASSERT_TRUE(WaitFor([&] { return later; }));
  EXPECT_EQ(repeats, 3);
}

}  // namespace
}  // namespace ui
