// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#ifndef LOQUOELEMENTHANDLER_P_H
#define LOQUOELEMENTHANDLER_P_H

//
//  W A R N I N G
//  -------------
//
// This file is not part of the Loquo API. It exists purely as an implementation detail and may
// change from version to version without notice.
//

namespace Loquo::Private {

// What an exchange of the client stream made of one received element.
enum class HandleElementResult {
    Accepted, // consumed; the exchange goes on
    Rejected, // not acceptable here: the connection ends the stream
    Finished, // consumed; the exchange is over
};

} // namespace Loquo::Private

#endif // LOQUOELEMENTHANDLER_P_H
