/*
 * Holds the built-in verses as a table of literals and turns it into a shared list on first use.
 * The table carries only a reference and a text per row; the conversion loop adds the flag that
 * marks the verses as not personalised and leaves the optional fields empty. Callers get a
 * reference to one constant list, which getRandomVerse indexes into, so the table must keep at
 * least one row.
 */
#include "bible_verse.h"

using namespace Qt::StringLiterals;

namespace tovana {

// Returns the same list object on each call, so a caller may hold the reference while the program
// runs, without copying. Nothing changes the list after it is built, so reading it from several
// threads needs no lock.
const QList<BibleVerse> &BibleVerses::all()
{
    // The lambda is called on the spot to initialise the static, so the conversion runs once, on
    // the first call, and not at program start. The language guarantees that threads arriving
    // together wait for that one run. Building inside a lambda also lets the finished list be
    // const.
    static const QList<BibleVerse> verses = [] {
        // Each row is the reference first and the text second; both have the same type, so the
        // compiler accepts a swapped pair silently. Adjacent literals are joined without a
        // separator, which is why a text split over lines keeps a space at the end of each piece
        // but the last. The u prefix makes the strings UTF-16 whatever the compiler's narrow
        // character set, which matters for the long dashes in some texts. The array takes its
        // length from the rows, so adding one needs no other change; a repeated row would be drawn
        // twice as often.
        const std::pair<const char16_t *, const char16_t *> rows[] = {
            {u"Genesis 1:27",
             u"So God created mankind in his own image, in the image of God he created them; male and female he "
             u"created them."},
            {u"Deuteronomy 31:6",
             u"Be strong and courageous. Do not be afraid or terrified because of them, for the Lord your God goes "
             u"with you; he will never leave you nor forsake you."},
            {u"Joshua 1:9",
             u"Have I not commanded you? Be strong and courageous. Do not be afraid; do not be discouraged, for the "
             u"Lord your God will be with you wherever you go."},
            {u"Ruth 1:16",
             u"Where you go I will go, and where you stay I will stay. Your people will be my people and your God "
             u"my God."},
            {u"Ruth 2:12",
             u"May the Lord repay you for what you have done. May you be richly rewarded by the Lord, the God of "
             u"Israel, under whose wings you have come to take refuge."},
            {u"Psalm 16:11",
             u"You make known to me the path of life; you will fill me with joy in your presence, with eternal "
             u"pleasures at your right hand."},
            {u"Psalm 23:1", u"The Lord is my shepherd, I lack nothing."},
            {u"Psalm 27:1",
             u"The Lord is my light and my salvation—whom shall I fear? The Lord is the stronghold of my life—of "
             u"whom shall I be afraid?"},
            {u"Psalm 34:18", u"The Lord is close to the brokenhearted and saves those who are crushed in spirit."},
            {u"Psalm 37:4", u"Take delight in the Lord, and he will give you the desires of your heart."},
            {u"Psalm 46:1", u"God is our refuge and strength, an ever-present help in trouble."},
            {u"Psalm 46:10",
             u"He says, \"Be still, and know that I am God; I will be exalted among the nations, I will be exalted "
             u"in the earth.\""},
            {u"Psalm 55:22",
             u"Cast your cares on the Lord and he will sustain you; he will never let the righteous be shaken."},
            {u"Psalm 73:26",
             u"My flesh and my heart may fail, but God is the strength of my heart and my portion forever."},
            {u"Psalm 91:1", u"Whoever dwells in the shelter of the Most High will rest in the shadow of the Almighty."},
            {u"Psalm 100:5",
             u"For the Lord is good and his love endures forever; his faithfulness continues through all "
             u"generations."},
            {u"Psalm 119:105", u"Your word is a lamp for my feet, a light on my path."},
            {u"Psalm 121:1-2",
             u"I lift up my eyes to the mountains—where does my help come from? My help comes from the Lord, the "
             u"Maker of heaven and earth."},
            {u"Psalm 133:1", u"How good and pleasant it is when God's people live together in unity!"},
            {u"Psalm 139:14",
             u"I praise you because I am fearfully and wonderfully made; your works are wonderful, I know that full "
             u"well."},
            {u"Psalm 145:18", u"The Lord is near to all who call on him, to all who call on him in truth."},
            {u"Proverbs 3:3",
             u"Let love and faithfulness never leave you; bind them around your neck, write them on the tablet of "
             u"your heart."},
            {u"Proverbs 3:5-6",
             u"Trust in the Lord with all your heart and lean not on your own understanding; in all your ways "
             u"submit to him, and he will make your paths straight."},
            {u"Proverbs 4:23", u"Above all else, guard your heart, for everything you do flows from it."},
            {u"Proverbs 11:25", u"A generous person will prosper; whoever refreshes others will be refreshed."},
            {u"Proverbs 16:3", u"Commit to the Lord whatever you do, and he will establish your plans."},
            {u"Proverbs 17:17", u"A friend loves at all times, and a brother is born for a time of adversity."},
            {u"Proverbs 18:24",
             u"One who has unreliable friends soon comes to ruin, but there is a friend who sticks closer than a "
             u"brother."},
            {u"Proverbs 27:17", u"As iron sharpens iron, so one person sharpens another."},
            {u"Ecclesiastes 3:1",
             u"There is a time for everything, and a season for every activity under the heavens."},
            {u"Ecclesiastes 4:9-10",
             u"Two are better than one, because they have a good return for their labor: if either of them falls "
             u"down, one can help the other up."},
            {u"Song of Solomon 8:7", u"Many waters cannot quench love; rivers cannot sweep it away."},
            {u"Isaiah 26:3",
             u"You will keep in perfect peace those whose minds are steadfast, because they trust in you."},
            {u"Isaiah 30:21",
             u"Whether you turn to the right or to the left, your ears will hear a voice behind you, saying, \"This "
             u"is the way; walk in it.\""},
            {u"Isaiah 40:29", u"He gives strength to the weary and increases the power of the weak."},
            {u"Isaiah 40:31",
             u"But those who hope in the Lord will renew their strength. They will soar on wings like eagles; they "
             u"will run and not grow weary, they will walk and not be faint."},
            {u"Isaiah 41:10",
             u"So do not fear, for I am with you; do not be dismayed, for I am your God. I will strengthen you and "
             u"help you; I will uphold you with my righteous right hand."},
            {u"Isaiah 41:13",
             u"For I am the Lord your God who takes hold of your right hand and says to you, Do not fear; I will "
             u"help you."},
            {u"Isaiah 43:2",
             u"When you pass through the waters, I will be with you; and when you pass through the rivers, they "
             u"will not sweep over you."},
            {u"Isaiah 58:11",
             u"The Lord will guide you always; he will satisfy your needs in a sun-scorched land and will "
             u"strengthen your frame."},
            {u"Jeremiah 17:7", u"But blessed is the one who trusts in the Lord, whose confidence is in him."},
            {u"Jeremiah 29:11",
             u"\"For I know the plans I have for you,\" declares the Lord, \"plans to prosper you and not to harm "
             u"you, plans to give you hope and a future.\""},
            {u"Jeremiah 31:3", u"I have loved you with an everlasting love; I have drawn you with unfailing kindness."},
            {u"Jeremiah 33:3",
             u"Call to me and I will answer you and tell you great and unsearchable things you do not know."},
            {u"Lamentations 3:22-23",
             u"Because of the Lord's great love we are not consumed, for his compassions never fail. They are new "
             u"every morning; great is your faithfulness."},
            {u"Daniel 3:17-18",
             u"The God we serve is able to deliver us from it, and he will deliver us from Your Majesty's hand. But "
             u"even if he does not, we will not serve your gods."},
            {u"Daniel 10:19",
             u"\"Do not be afraid, you who are highly esteemed,\" he said. \"Peace! Be strong now; be strong.\""},
            {u"Jonah 2:2", u"In my distress I called to the Lord, and he answered me."},
            {u"Micah 6:8",
             u"And what does the Lord require of you? To act justly and to love mercy and to walk humbly with your "
             u"God."},
            {u"Nahum 1:7", u"The Lord is good, a refuge in times of trouble. He cares for those who trust in him."},
            {u"Habakkuk 2:3",
             u"For the revelation awaits an appointed time; though it linger, wait for it; it will certainly come "
             u"and will not delay."},
            {u"Habakkuk 3:19",
             u"The Sovereign Lord is my strength; he makes my feet like the feet of a deer, he enables me to tread "
             u"on the heights."},
            {u"Zephaniah 3:17",
             u"The Lord your God is with you, the Mighty Warrior who saves. He will take great delight in you; in "
             u"his love he will rejoice over you with singing."},
            {u"Malachi 3:10",
             u"Test me in this, says the Lord Almighty, and see if I will not throw open the floodgates of heaven "
             u"and pour out so much blessing."},
            {u"Matthew 5:9", u"Blessed are the peacemakers, for they will be called children of God."},
            {u"Matthew 5:14", u"You are the light of the world. A town built on a hill cannot be hidden."},
            {u"Matthew 6:33",
             u"But seek first his kingdom and his righteousness, and all these things will be given to you as "
             u"well."},
            {u"Matthew 7:7",
             u"Ask and it will be given to you; seek and you will find; knock and the door will be opened to you."},
            {u"Matthew 11:28", u"Come to me, all you who are weary and burdened, and I will give you rest."},
            {u"Matthew 18:20", u"For where two or three gather in my name, there am I with them."},
            {u"Matthew 28:20", u"And surely I am with you always, to the very end of the age."},
            {u"Mark 9:23", u"\"Everything is possible for one who believes.\""},
            {u"Mark 10:27", u"With man this is impossible, but not with God; all things are possible with God."},
            {u"Mark 11:24",
             u"Whatever you ask for in prayer, believe that you have received it, and it will be yours."},
            {u"Mark 12:30-31",
             u"Love the Lord your God with all your heart and with all your soul and with all your mind and with "
             u"all your strength. Love your neighbor as yourself."},
            {u"Luke 1:37", u"For no word from God will ever fail."},
            {u"Luke 6:31", u"Do to others as you would have them do to you."},
            {u"Luke 6:38",
             u"Give, and it will be given to you. A good measure, pressed down, shaken together and running over, "
             u"will be poured into your lap."},
            {u"Luke 11:9",
             u"So I say to you: Ask and it will be given to you; seek and you will find; knock and the door will be "
             u"opened to you."},
            {u"Luke 12:34", u"For where your treasure is, there your heart will be also."},
            {u"John 3:16",
             u"For God so loved the world that he gave his one and only Son, that whoever believes in him shall not "
             u"perish but have eternal life."},
            {u"John 8:32", u"Then you will know the truth, and the truth will set you free."},
            {u"John 10:10", u"I have come that they may have life, and have it to the full."},
            {u"John 14:6",
             u"Jesus answered, \"I am the way and the truth and the life. No one comes to the Father except through "
             u"me.\""},
            {u"John 14:27",
             u"Peace I leave with you; my peace I give you. Do not let your hearts be troubled and do not be "
             u"afraid."},
            {u"John 15:12", u"My command is this: Love each other as I have loved you."},
            {u"John 15:13", u"Greater love has no one than this: to lay down one's life for one's friends."},
            {u"John 16:33", u"In this world you will have trouble. But take heart! I have overcome the world."},
            {u"Acts 1:8",
             u"But you will receive power when the Holy Spirit comes on you; and you will be my witnesses."},
            {u"Acts 2:46-47",
             u"They broke bread in their homes and ate together with glad and sincere hearts, praising God and "
             u"enjoying the favor of all the people."},
            {u"Acts 4:32", u"All the believers were one in heart and mind."},
            {u"Acts 20:35", u"It is more blessed to give than to receive."},
            {u"Romans 1:12", u"That is, that you and I may be mutually encouraged by each other's faith."},
            {u"Romans 5:8",
             u"But God demonstrates his own love for us in this: While we were still sinners, Christ died for us."},
            {u"Romans 8:28",
             u"And we know that in all things God works for the good of those who love him, who have been called "
             u"according to his purpose."},
            {u"Romans 8:38-39",
             u"Neither death nor life, neither angels nor demons, neither the present nor the future, nor anything "
             u"else in all creation, will be able to separate us from the love of God."},
            {u"Romans 12:2",
             u"Do not conform to the pattern of this world, but be transformed by the renewing of your mind."},
            {u"Romans 12:10", u"Be devoted to one another in love. Honor one another above yourselves."},
            {u"Romans 12:12", u"Be joyful in hope, patient in affliction, faithful in prayer."},
            {u"Romans 15:13",
             u"May the God of hope fill you with all joy and peace as you trust in him, so that you may overflow "
             u"with hope by the power of the Holy Spirit."},
            {u"1 Corinthians 10:13",
             u"God is faithful; he will not let you be tempted beyond what you can bear. But when you are tempted, "
             u"he will also provide a way out."},
            {u"1 Corinthians 13:4",
             u"Love is patient, love is kind. It does not envy, it does not boast, it is not proud."},
            {u"1 Corinthians 13:13",
             u"And now these three remain: faith, hope and love. But the greatest of these is love."},
            {u"1 Corinthians 16:14", u"Do everything in love."},
            {u"2 Corinthians 5:17",
             u"Therefore, if anyone is in Christ, the new creation has come: The old has gone, the new is here!"},
            {u"2 Corinthians 12:9", u"My grace is sufficient for you, for my power is made perfect in weakness."},
            {u"2 Corinthians 13:11",
             u"Strive for full restoration, encourage one another, be of one mind, live in peace. And the God of "
             u"love and peace will be with you."},
            {u"Galatians 5:22-23",
             u"But the fruit of the Spirit is love, joy, peace, forbearance, kindness, goodness, faithfulness, "
             u"gentleness and self-control."},
            {u"Galatians 6:2", u"Carry each other's burdens, and in this way you will fulfill the law of Christ."},
            {u"Galatians 6:9",
             u"Let us not become weary in doing good, for at the proper time we will reap a harvest if we do not "
             u"give up."},
            {u"Ephesians 2:10",
             u"For we are God's handiwork, created in Christ Jesus to do good works, which God prepared in advance "
             u"for us to do."},
            {u"Ephesians 3:20",
             u"Now to him who is able to do immeasurably more than all we ask or imagine, according to his power "
             u"that is at work within us."},
            {u"Ephesians 4:2-3",
             u"Be completely humble and gentle; be patient, bearing with one another in love. Make every effort to "
             u"keep the unity of the Spirit through the bond of peace."},
            {u"Ephesians 4:15-16",
             u"Speaking the truth in love, we will grow to become in every respect the mature body of him who is "
             u"the head, that is, Christ."},
            {u"Ephesians 4:32",
             u"Be kind and compassionate to one another, forgiving each other, just as in Christ God forgave you."},
            {u"Philippians 1:6",
             u"Being confident of this, that he who began a good work in you will carry it on to completion until "
             u"the day of Christ Jesus."},
            {u"Philippians 2:3-4",
             u"In humility value others above yourselves, not looking to your own interests but each of you to the "
             u"interests of the others."},
            {u"Philippians 4:6-7",
             u"Do not be anxious about anything, but in every situation, by prayer and petition, with thanksgiving, "
             u"present your requests to God. And the peace of God will guard your hearts."},
            {u"Philippians 4:8",
             u"Whatever is true, whatever is noble, whatever is right, whatever is pure, whatever is lovely, "
             u"whatever is admirable—think about such things."},
            {u"Philippians 4:13", u"I can do all this through him who gives me strength."},
            {u"Colossians 3:12", u"Clothe yourselves with compassion, kindness, humility, gentleness and patience."},
            {u"Colossians 3:14",
             u"And over all these virtues put on love, which binds them all together in perfect unity."},
            {u"Colossians 3:23",
             u"Whatever you do, work at it with all your heart, as working for the Lord, not for human masters."},
            {u"1 Thessalonians 5:11",
             u"Therefore encourage one another and build each other up, just as in fact you are doing."},
            {u"1 Thessalonians 5:16-18",
             u"Rejoice always, pray continually, give thanks in all circumstances; for this is God's will for you "
             u"in Christ Jesus."},
            {u"2 Timothy 1:7",
             u"For the Spirit God gave us does not make us timid, but gives us power, love and self-discipline."},
            {u"2 Timothy 2:22",
             u"Pursue righteousness, faith, love and peace, along with those who call on the Lord out of a pure "
             u"heart."},
            {u"2 Timothy 3:16-17",
             u"All Scripture is God-breathed and is useful for teaching, rebuking, correcting and training in "
             u"righteousness, so that the servant of God may be thoroughly equipped for every good work."},
            {u"Titus 3:4-5",
             u"But when the kindness and love of God our Savior appeared, he saved us, not because of righteous "
             u"things we had done, but because of his mercy."},
            {u"Hebrews 4:16",
             u"Let us then approach God's throne of grace with confidence, so that we may receive mercy and find "
             u"grace to help us in our time of need."},
            {u"Hebrews 10:24-25",
             u"And let us consider how we may spur one another on toward love and good deeds, not giving up meeting "
             u"together, but encouraging one another."},
            {u"Hebrews 11:1", u"Now faith is confidence in what we hope for and assurance about what we do not see."},
            {u"Hebrews 12:1", u"Let us run with perseverance the race marked out for us."},
            {u"Hebrews 13:8", u"Jesus Christ is the same yesterday and today and forever."},
            {u"James 1:2-3",
             u"Consider it pure joy whenever you face trials of many kinds, because you know that the testing of "
             u"your faith produces perseverance."},
            {u"James 1:5",
             u"If any of you lacks wisdom, you should ask God, who gives generously to all without finding fault, "
             u"and it will be given to you."},
            {u"James 4:8", u"Come near to God and he will come near to you."},
            {u"1 Peter 3:15",
             u"Always be prepared to give an answer to everyone who asks you to give the reason for the hope that "
             u"you have. But do this with gentleness and respect."},
            {u"1 Peter 4:8", u"Above all, love each other deeply, because love covers over a multitude of sins."},
            {u"1 Peter 4:10",
             u"Each of you should use whatever gift you have received to serve others, as faithful stewards of "
             u"God's grace."},
            {u"1 Peter 5:7", u"Cast all your anxiety on him because he cares for you."},
            {u"2 Peter 1:5-7",
             u"Make every effort to add to your faith goodness; and to goodness, knowledge; and to knowledge, "
             u"self-control; and to self-control, perseverance; and to perseverance, godliness; and to godliness, "
             u"mutual affection; and to mutual affection, love."},
            {u"1 John 1:9",
             u"If we confess our sins, he is faithful and just and will forgive us our sins and purify us from all "
             u"unrighteousness."},
            {u"1 John 3:18", u"Dear children, let us not love with words or speech but with actions and in truth."},
            {u"1 John 4:7", u"Dear friends, let us love one another, for love comes from God."},
            {u"1 John 4:18", u"There is no fear in love. But perfect love drives out fear."},
            {u"Revelation 21:4",
             u"He will wipe every tear from their eyes. There will be no more death or mourning or crying or "
             u"pain."},
        };
        QList<BibleVerse> list;
        // The final size is known, so one allocation is enough and the list does not regrow while
        // it is filled.
        list.reserve(std::size(rows));
        // The names bind by reference to the two pointers of a row, in the pair's order, so
        // nothing is copied until the strings are made.
        for (const auto &[reference, text] : rows) {
            BibleVerse verse;
            // With no length given, fromUtf16 reads up to the literal's terminating zero and
            // copies the characters into the QString, so the list does not depend on the local
            // table, which is gone once the lambda returns.
            verse.reference = QString::fromUtf16(reference);
            verse.text = QString::fromUtf16(text);
            // Has to be set explicitly because the struct starts out as true, the right default
            // for verses from the backend. The other optional fields stay unset, so toJson writes
            // just the reference, the text and this flag for a built-in verse.
            verse.isPersonalized = false;
            // Appending a copy is cheap, as QString shares its character data between copies.
            // Table order becomes list order.
            list.append(verse);
        }
        return list;
    }();
    // Returning a reference is sound because the list is static and outlives the call; it is
    // destroyed only at program exit, so code that runs during static destruction should not rely
    // on it.
    return verses;
}

} // namespace tovana
