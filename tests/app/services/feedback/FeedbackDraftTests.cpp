// The reply-address rule and the feedback draft's two answers: the message under the address field
// and whether the draft may be sent.
#include "app/services/feedback/FeedbackDraft.h"
#include "app/services/feedback/ReplyEmail.h"

#include <gtest/gtest.h>

namespace plenix::services {
namespace {

// Feeds tables of typed text to the reply-address rule and to FeedbackDraft, with no window or
// network. The rule gives back the trimmed address or nullopt; the draft turns an address into a
// message for the user and decides, together with the text, whether it may be sent. Many rows come
// in pairs on either side of a limit, and the two helpers build texts of an exact length for them.
// The last test covers what makes two drafts equal.
QString repeated(char c, int count)
{
    return QString(count, QChar::fromLatin1(c));
}

// A domain of `bytes` bytes made of 63-letter labels, with a last label that fills the rest.
QString domainOf(int bytes)
{
    // For 189 bytes the loop adds two labels of 63 with their dots, 128 bytes in all, and the last
    // label takes the remaining 61. The loop runs only while more than 64 bytes are left, so at
    // least one letter remains for that label.
    QString domain;
    while (bytes - domain.size() > 64)
        domain += repeated('d', 63) + '.';
    return domain + repeated('e', bytes - int(domain.size()));
}

TEST(ReplyEmail, TheRuleByCase)
{
    struct Case {
        const char* name;
        QString typed;
        std::optional<QString> sent;
    };
    const QString local64 = repeated('l', 64);
    // The local part and the @ take 65 bytes, so a domain of 189 makes 254 in all. The row one
    // byte over uses a domain of 190, with each label still within its limit, so only the total
    // can refuse it.
    const QString address254 = local64 + '@' + domainOf(254 - 65);
    // Accepted rows give the exact text to send: blanks are trimmed at both ends, Unicode ones
    // included, and nothing else changes. The limits for a local part (64), a label (63) and the
    // whole address (254) each have a row that just fits and a row one over.
    const std::vector<Case> cases {
        {"plain", "me@example.com", "me@example.com"},
        {"blanks and a line break trimmed", " \t me@example.com\n", "me@example.com"},
        {"case kept", "Me@Example.COM", "Me@Example.COM"},
        {"a no-break space trimmed", QStringLiteral("\u00a0me@example.com\u2028"), "me@example.com"},
        {"254 bytes", address254, address254},
        {"255 bytes", local64 + '@' + domainOf(255 - 65), std::nullopt},
        {"local part of 64", local64 + "@example.com", local64 + "@example.com"},
        {"local part of 65", repeated('l', 65) + "@example.com", std::nullopt},
        {"every special character", "!#$%&'*+/=?^_`{|}~-@example.com", "!#$%&'*+/=?^_`{|}~-@example.com"},
        {"dotted local part", "a.b.c@example.com", "a.b.c@example.com"},
        {"no at", "me.example.com", std::nullopt},
        {"two ats", "me@you@example.com", std::nullopt},
        {"at at the start", "@example.com", std::nullopt},
        {"at at the end", "me@", std::nullopt},
        {"leading dot", ".me@example.com", std::nullopt},
        {"trailing dot in the local part", "me.@example.com", std::nullopt},
        {"two dots", "m..e@example.com", std::nullopt},
        {"space inside", "m e@example.com", std::nullopt},
        {"quotation mark", "\"me\"@example.com", std::nullopt},
        {"parentheses", "me(x)@example.com", std::nullopt},
        {"comma", "m,e@example.com", std::nullopt},
        {"non-ASCII letter", QStringLiteral("j\u00f6rg@example.com"), std::nullopt},
        {"emoji", QStringLiteral("me@exa\U0001F600mple.com"), std::nullopt},
        {"one label", "me@localhost", std::nullopt},
        {"trailing dot in the domain", "me@example.com.", std::nullopt},
        {"empty label", "me@example..com", std::nullopt},
        {"label starting with a hyphen", "me@-example.com", std::nullopt},
        {"label ending with a hyphen", "me@example-.com", std::nullopt},
        {"hyphen inside a label", "me@ex-ample.com", "me@ex-ample.com"},
        {"label of 63", "me@" + repeated('a', 63) + ".com", "me@" + repeated('a', 63) + ".com"},
        {"label of 64", "me@" + repeated('a', 64) + ".com", std::nullopt},
        {"underscore", "me@ex_ample.com", std::nullopt},
        {"address literal", "me@[192.0.2.1]", std::nullopt},
        {"numeric last label", "me@example.123", "me@example.123"},
        {"empty", "", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ReplyEmail::normalized(c.typed), c.sent);
    }
    // Case is not folded, so two spellings of one address stay different.
    EXPECT_NE(ReplyEmail::normalized("Me@example.com"), ReplyEmail::normalized("me@example.com"));
}

TEST(FeedbackDraft, TheAddressMessageInOrder)
{
    struct Case {
        const char* name;
        QString email;
        std::optional<QString> error;
    };
    const QString complete = "Enter a complete email address.";
    // The order of the checks shows in the rows: blank first, then length, then form. The 255
    // letters without an @ are also malformed, yet they get the message about length, while a
    // local part of 65 in a short address gets the general one.
    const std::vector<Case> cases {
        {"empty", "", "Enter an email address so we can reply."},
        {"only spaces", "   \n", "Enter an email address so we can reply."},
        {"255 bytes", repeated('l', 64) + '@' + domainOf(190), "Use an email address of 254 bytes or fewer."},
        {"255 bytes of one long local part", repeated('l', 255), "Use an email address of 254 bytes or fewer."},
        {"local part of 65", repeated('l', 65) + "@example.com", complete},
        {"no domain", "me@", complete},
        {"good, with blanks", "  me@example.com ", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new draft for each row, so no address carries over from the row before.
        FeedbackDraft draft;
        draft.email = c.email;
        EXPECT_EQ(draft.emailError(), c.error);
    }
}

TEST(FeedbackDraft, CompletenessFollowsTheAddressTheMessageSizeAndAVisibleCharacter)
{
    struct Case {
        const char* name;
        QString email;
        QString message;
        bool complete;
    };
    // The message is measured in UTF-8 bytes before any trimming: one x and 16,383 blanks just
    // fit, and one more blank is too many. The letter U+00E9 takes two bytes, so 8,192 of them
    // fill the limit and an added x breaks it. Something visible is also required, and Unicode
    // spaces do not count as that.
    const std::vector<Case> cases {
        {"no screenshots needed", "me@example.com", "Hello", true},
        {"16,384 bytes", "me@example.com", "x" + repeated(' ', 16383), true},
        {"16,385 bytes", "me@example.com", "x" + repeated(' ', 16384), false},
        {"16,384 bytes counted in UTF-8", "me@example.com", QString(8192, QChar(0x00e9)), true},
        {"one byte over in UTF-8", "me@example.com", QString(8192, QChar(0x00e9)) + "x", false},
        {"blank", "me@example.com", " \t\n\r ", false},
        {"Unicode spaces only", "me@example.com", QStringLiteral("\u00a0\u2003\u3000\u2029"), false},
        {"one character among blanks", "me@example.com", "  .\n", true},
        {"empty", "me@example.com", "", false},
        {"bad address", "me@", "Hello", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FeedbackDraft draft;
        draft.email = c.email;
        draft.message = c.message;
        EXPECT_EQ(draft.isComplete(), c.complete);
    }
}

TEST(FeedbackDraft, EqualityIsCanonicalForTextsAndByIdForScreenshots)
{
    FeedbackDraft precomposed;
    precomposed.email = "me@example.com";
    precomposed.message = QStringLiteral("caf\u00e9");
    FeedbackDraft combining = precomposed;
    // The same word with the accent as a separate combining character. A plain QString comparison
    // finds the two different, so the draft has to compare them in a normalised form.
    combining.message = QStringLiteral("cafe\u0301");
    EXPECT_EQ(precomposed, combining);

    const QUuid first = QUuid::createUuid();
    const QUuid second = QUuid::createUuid();
    precomposed.screenshots = {{first, "a.png", "image/png", "one"}, {second, "b.png", "image/png", "two"}};
    // Name, type and bytes differ here while the ids match, so equality must look at the ids
    // alone.
    combining.screenshots = {{first, "a.png", "image/png", "other bytes"}, {second, "c.jpg", "image/jpeg", "more"}};
    EXPECT_EQ(precomposed, combining) << "the same ids in the same order";
    std::swap(combining.screenshots[0], combining.screenshots[1]);
    EXPECT_NE(precomposed, combining) << "the same ids in another order";
    // One screenshot is left against two, so a differing count makes the drafts unequal as well.
    combining.screenshots.pop_back();
    EXPECT_NE(precomposed, combining);

    // A copy that differs only in one capital letter of the address: canonical equality does not
    // extend to case.
    FeedbackDraft cased = precomposed;
    cased.email = "Me@example.com";
    EXPECT_NE(precomposed, cased);
}

} // namespace
} // namespace plenix::services
