#include "news/CommentEntry.h"

#include "foundation/Log.h"
#include "news/DetailViewController.h"

void CommentEntry::open(DetailViewController& article)
{
    tk::log("comment entry not available yet: article " + tk::toText(article.ID));
}
