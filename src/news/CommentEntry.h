#pragma once

class DetailViewController;

// Writing a comment from an article (the bottom bar's " 说点什么吧……"):
//  - not logged in with the comment kit: LogInVC is presented, animated, from
//    the root screen of the application delegate's window (not from the
//    article); once it is on screen the article's controllerNUM becomes
//    "DetailViewController" and the login screen's conTNUM follows it;
//  - logged in: the kit's post-comment screen for the topic URL (the content
//    server's "/views/comments", no query), the topic source id "news%@" with
//    the article's ID and the reply placeholder "说......说......说两句吧!",
//    inside a new navigation controller presented from the article, animated.
class CommentEntry {
public:
    static void open(DetailViewController& article);
};
