#pragma once

#include <functional>

#include "rx_page.h"
#include "store_query.h"

class TStore;

// The receive chart pages in the store (KXRxPage, KXRxChart, KXRxSeries), through query objects
// of its own on the store's connection. Each save runs in one transaction. Every failure raises
// TStoreError.
class TRxPageStore {
public:
    explicit TRxPageStore(TStore& store);

    // Reads every page with its charts and their series, in the store's order, and hands each
    // page to take once it is read. A division number or chart geometry that is no integer raises
    // TStoreError; the pages handed over before it stay with the caller.
    void LoadPages(const std::function<void(TRxPageDef)>& take);

    // Stores a page as edited from old (a new page: ID -1, old empty): its row, its new charts
    // and the charts that differ from old. Returns the page with the IDs of what was new.
    TRxPageDef SavePage(const TRxPageDef& old, const TRxPageDef& edited);
    // Removes the page with its charts and their series.
    void DeletePage(int id);
    // Removes the chart with its series.
    void DeleteChart(int id);

    // Stores the series of a chart as edited from old (the page's ID pageId): the chart's series
    // count and point limit, its new series and the series that differ from old. Returns the
    // chart with the IDs of what was new; a new Y-T series holds the X placeholders it stores.
    TRxChartDef SaveSeries(int pageId, const TRxChartDef& old, const TRxChartDef& edited);
    void DeleteSeries(int id);

private:
    TStore& store_;
    TStoreQuery query_;
    TStoreQuery chartQuery_;
    TStoreQuery seriesQuery_;
};
