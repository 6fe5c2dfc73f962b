#pragma once

class DetailViewController;

// Writing a comment from an article (the bottom bar's " 说点什么吧……").
//
// It belongs to the comment service's kit, which the app does not have yet,
// so for now open() only logs that the entry was asked for. Once the kit is
// here, open() is where it goes:
//  - ask the kit whether the user is logged in;
//  - not logged in: present LogInVC, animated, from the root screen of the
//    application delegate's window; once presented, set the article's
//    controllerNUM to "DetailViewController" and the login screen's conTNUM
//    to it;
//  - logged in: present, animated from the article screen, a new navigation
//    controller around the kit's post-comment screen for the topic URL
//    (the content server's "/views/comments", no query), the topic source id
//    "news%@" with the article's ID, and the reply placeholder
//    "说......说......说两句吧!" (no topic id, category id or topic title).
class CommentEntry {
public:
    static void open(DetailViewController& article);
};
