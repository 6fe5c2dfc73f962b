/*
 * Builds a static screen: a 64-point bar in rgb(1,175,234) with a bold white title across the top,
 * and under it a grey, centred, multi-line note filling the rest of the white view. Nothing here
 * reacts to touches or changes after loading.
 */
#include "app/PlaceholderRootViewController.h"

#include "ui/Label.h"
#include "ui/Screen.h"

void PlaceholderRootViewController::viewDidLoad()
{
    // Read once at load, so the layout does not follow later changes to the screen size.
    const double width = tk::Screen::size().width;
    const double height = tk::Screen::size().height;
    auto& root = view();
    root->setBackgroundColor(tk::Color::white());

    auto bar = std::make_shared<tk::View>(tk::Rect(0, 0, width, 64));
    bar->setBackgroundColor(tk::Color::rgb(1, 175, 234));
    root->addSubview(bar);

    // The title leaves 44 points free at each side of the bar and sits in the 44 points below the
    // 20-point status area; at W = 375 it is 287 wide.
    auto title = std::make_shared<tk::Label>(tk::Rect(44, 20, width - 88, 44));
    title->setText("News reader");
    title->setFont(tk::Font::boldSystemFont(18));
    title->setTextColor(tk::Color::white());
    title->setTextAlignment(tk::TextAlignment::Center);
    bar->addSubview(title);

    auto note = std::make_shared<tk::Label>(tk::Rect(20, 64, width - 40, height - 64));
    note->setText("The screens are on their way.");
    note->setFont(tk::Font::systemFont(15));
    note->setTextColor(tk::Color::gray());
    note->setTextAlignment(tk::TextAlignment::Center);
    // Zero lines means no limit, so the note wraps to as many lines as it needs.
    note->setNumberOfLines(0);
    root->addSubview(note);
}
