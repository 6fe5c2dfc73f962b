#include "user/SetViewController.h"

#include "ui/Color.h"

void SetViewController::viewDidLoad()
{
    tk::ViewController::viewDidLoad();
    view()->setBackgroundColor(tk::Color::rgb(230, 230, 230));
}
