/*
 * Builds, on first use, the process-wide filter-graph collection. It holds one graph for the mp3
 * extension, made of four filters in playback order: a source, two transforms and a renderer, each
 * with a name, class identifier and category. GetStandardFilterGraphCollection fills a
 * function-local static once and returns its address on every call.
 */
#include "playback/StandardFilterGraphCollection.h"

namespace {

void FillStandardFilterGraphCollection(TFilterGraphCollection& collection)
{
    // Clearing first leaves exactly the one graph below in the collection.
    collection.Clear();
    TFilterGraphItem* graph = collection.Add();
    graph->SetDescription(QStringLiteral("MP3 Graph"));
    graph->SetExtensions(QStringLiteral("mp3"));
    struct Filter {
        const char* name;
        const char* clsid;
        TFilterCategory category;
    };
    static const Filter chain[] = {
        { "Source Filter (Async Reader)", "{E436EBB5-524F-11CE-9F53-0020AF0BA770}", fcSource },
        { "MPEG-1 Stream Splitter", "{336475D0-942A-11CE-A870-00AA002FEAB5}", fcTransform },
        { "MP3 Decoder", "{38BE3000-DBF4-11D0-860E-00A024CFEF6D}", fcTransform },
        { "Direct Sound Renderer", "{79376820-07D0-11CF-A24D-0020AFD79767}", fcRendering },
    };
    for (const Filter& filter : chain) {
        TFilterItem* item = graph->FilterCollection()->Add();
        item->SetName(QString::fromLatin1(filter.name));
        item->SetCLSID(QString::fromLatin1(filter.clsid));
        item->SetCategory(filter.category);
        item->SetDMO(false);
    }
}

} // namespace

TFilterGraphCollection* GetStandardFilterGraphCollection()
{
    // Lives until the program ends; players keep copies of their own.
    static TFilterGraphCollection collection;
    // The comma expression runs the fill once, inside the one-time initialisation of a
    // function-local static.
    static const bool filled = (FillStandardFilterGraphCollection(collection), true);
    (void)filled;
    return &collection;
}
